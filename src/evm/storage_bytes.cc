#include "evm/generator.h"
#include "support/keccak.h"

// Texts and byte strings in storage use the Solidity layout of `string` and `bytes`: a value
// of n ≤ 31 bytes sits in its slot, left-aligned, with 2·n in the lowest byte; a longer one
// keeps 2·n + 1 in its slot and its bytes from slot Keccak-256(slot) on, zero-padded. A value
// is written whole: the data slots a shorter value leaves over are cleared.

namespace zerlinth::evm {
namespace {

// [slot] -> [Keccak-256(slot)], through scratch word 0.
void hash_slot(Assembler& a) {
  a.push0();
  a.op(MSTORE);
  a.push_bytes({0x20});
  a.push0();
  a.op(KECCAK256);
}

}  // namespace

void Codegen::emit_sstore_bytes(Assembler& a) {
  const std::uint64_t slot = temp(0);
  const std::uint64_t object = temp(1);
  const std::uint64_t old_words = temp(2);
  const std::uint64_t data = temp(3);
  const AsmLabel is_short = fresh_label(a, "__sstore_short_");
  const AsmLabel copy = fresh_label(a, "__sstore_copy_");
  const AsmLabel copied = fresh_label(a, "__sstore_copied_");
  const AsmLabel clear = fresh_label(a, "__sstore_clear_");
  const AsmLabel cleared = fresh_label(a, "__sstore_cleared_");
  push_offset(a, slot);
  a.op(MSTORE);
  push_offset(a, object);
  a.op(MSTORE);
  push_offset(a, slot);
  a.op(MLOAD);
  hash_slot(a);
  push_offset(a, data);
  a.op(MSTORE);
  // The data words the old value holds: ⌈n/32⌉ for a long value, none for a short one.
  push_offset(a, slot);
  a.op(MLOAD);
  a.op(SLOAD);      // [w]
  a.op(DUP1);
  a.push_bytes({0x01});
  a.op(AND);
  a.op(SWAP1);
  a.push_bytes({0x01});
  a.op(SHR);
  a.push_bytes({0x1F});
  a.op(ADD);
  a.push_bytes({0x05});
  a.op(SHR);
  a.op(MUL);
  push_offset(a, old_words);
  a.op(MSTORE);
  push_offset(a, object);
  a.op(MLOAD);
  a.op(MLOAD);      // [n]
  a.push_bytes({0x20});
  a.op(DUP2);
  a.op(LT);
  a.push_label(is_short);
  a.op(JUMPI);
  // Long: 2n + 1 in the slot, then the words.
  a.op(DUP1);
  a.op(DUP1);
  a.op(ADD);
  a.push_bytes({0x01});
  a.op(ADD);
  push_offset(a, slot);
  a.op(MLOAD);
  a.op(SSTORE);     // [n]
  a.push_bytes({0x1F});
  a.op(ADD);
  a.push_bytes({0x05});
  a.op(SHR);        // [words]
  a.push0();        // [i, words]
  a.label_def(copy);
  a.op(DUP2);
  a.op(DUP2);
  a.op(LT);
  a.op(ISZERO);
  a.push_label(copied);
  a.op(JUMPI);
  a.op(DUP1);
  a.push_bytes({0x05});
  a.op(SHL);
  push_offset(a, object);
  a.op(MLOAD);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MLOAD);      // [word, i, words]
  a.op(DUP2);
  push_offset(a, data);
  a.op(MLOAD);
  a.op(ADD);
  a.op(SSTORE);     // [i, words]
  a.push_bytes({0x01});
  a.op(ADD);
  a.push_label(copy);
  a.op(JUMP);
  a.label_def(copied);
  a.op(POP);        // [words]
  a.push_label(clear);
  a.op(JUMP);
  // Short: the bytes, masked to their length, with 2n in the lowest byte.
  a.label_def(is_short);  // [n]
  push_offset(a, object);
  a.op(MLOAD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MLOAD);      // [d, n]
  a.op(DUP2);
  a.push_bytes({0x03});
  a.op(SHL);
  a.push_bytes({0x01, 0x00});
  a.op(SUB);        // [256 - 8n, d, n]
  a.op(SWAP1);
  a.op(DUP2);
  a.op(SHR);
  a.op(SWAP1);
  a.op(SHL);        // [masked, n]
  a.op(SWAP1);
  a.op(DUP1);
  a.op(ADD);
  a.op(OR);
  push_offset(a, slot);
  a.op(MLOAD);
  a.op(SSTORE);
  a.push0();        // [words = 0]
  // The old value's words past the new value's are cleared.
  a.label_def(clear);  // [i]
  push_offset(a, old_words);
  a.op(MLOAD);
  a.op(DUP2);
  a.op(LT);
  a.op(ISZERO);
  a.push_label(cleared);
  a.op(JUMPI);
  a.push0();
  a.op(DUP2);
  push_offset(a, data);
  a.op(MLOAD);
  a.op(ADD);
  a.op(SSTORE);
  a.push_bytes({0x01});
  a.op(ADD);
  a.push_label(clear);
  a.op(JUMP);
  a.label_def(cleared);
  a.op(POP);
}

void Codegen::emit_sload_bytes(Assembler& a) {
  const std::uint64_t slot = temp(0);
  const std::uint64_t data = temp(3);
  const AsmLabel is_long = fresh_label(a, "__sload_long_");
  const AsmLabel copy = fresh_label(a, "__sload_copy_");
  const AsmLabel copied = fresh_label(a, "__sload_copied_");
  const AsmLabel done = fresh_label(a, "__sload_done_");
  push_offset(a, slot);
  a.op(MSTORE);
  push_offset(a, slot);
  a.op(MLOAD);
  a.op(SLOAD);      // [w]
  a.op(DUP1);
  a.push_bytes({0x01});
  a.op(AND);
  a.push_label(is_long);
  a.op(JUMPI);
  a.op(DUP1);
  a.push_bytes({0xFF});
  a.op(AND);
  a.push_bytes({0x01});
  a.op(SHR);        // [n, w]
  emit_new_bytes(a);  // [p, w]
  a.op(SWAP1);
  a.push_bytes({0xFF});
  a.op(NOT);
  a.op(AND);        // [bytes, p]
  a.op(DUP2);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MSTORE);     // [p]
  a.push_label(done);
  a.op(JUMP);
  a.label_def(is_long);  // [w]
  a.push_bytes({0x01});
  a.op(SHR);
  emit_new_bytes(a);  // [p]
  push_offset(a, slot);
  a.op(MLOAD);
  hash_slot(a);
  push_offset(a, data);
  a.op(MSTORE);
  a.op(DUP1);
  a.op(MLOAD);
  emit_round_up32(a);  // [c, p]
  a.push0();           // [i, c, p]
  a.label_def(copy);
  a.op(DUP2);
  a.op(DUP2);
  a.op(LT);
  a.op(ISZERO);
  a.push_label(copied);
  a.op(JUMPI);
  a.op(DUP1);
  a.push_bytes({0x05});
  a.op(SHR);
  push_offset(a, data);
  a.op(MLOAD);
  a.op(ADD);
  a.op(SLOAD);      // [word, i, c, p]
  a.op(DUP2);
  a.op(DUP5);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MSTORE);     // [i, c, p]
  a.push_bytes({0x20});
  a.op(ADD);
  a.push_label(copy);
  a.op(JUMP);
  a.label_def(copied);
  a.op(POP);
  a.op(POP);
  a.label_def(done);  // [p]
}

void Codegen::emit_bytes_key_slot(Assembler& a) {
  // Keccak-256 of the key's bytes followed by the map's slot, built at the free pointer.
  push_offset(a, scope_.free_pointer);
  a.op(MLOAD);      // [fp, slot, key]
  a.op(DUP3);
  a.op(MLOAD);      // [n, fp, slot, key]
  a.op(DUP4);
  a.push_bytes({0x20});
  a.op(ADD);        // [key + 32, n, fp, slot, key]
  a.op(DUP3);       // [fp, key + 32, n, fp, slot, key]
  emit_copy_words(a);  // [fp, slot, key]
  a.op(SWAP1);
  a.op(DUP3);
  a.op(MLOAD);
  a.op(DUP3);
  a.op(ADD);        // [fp + n, slot, fp, key]
  a.op(MSTORE);     // [fp, key]
  a.op(SWAP1);
  a.op(MLOAD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(SWAP1);      // [fp, n + 32]
  a.op(KECCAK256);
}

void Codegen::emit_store_constant_bytes(Assembler& a, std::uint64_t slot, std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  auto store = [&](std::vector<std::uint8_t> word, const std::vector<std::uint8_t>& at) {
    a.push_bytes(word);
    a.push_bytes(at);
    a.op(SSTORE);
  };
  std::vector<std::uint8_t> slot_word(32, 0);
  for (int i = 0; i < 8; ++i) slot_word[31 - i] = static_cast<std::uint8_t>(slot >> (8 * i));
  if (n <= 31) {
    std::vector<std::uint8_t> word(32, 0);
    std::copy(bytes.begin(), bytes.end(), word.begin());
    word[31] = static_cast<std::uint8_t>(2 * n);
    store(word, big_endian_u128(slot));
    return;
  }
  std::vector<std::uint8_t> head(32, 0);
  const unsigned __int128 marker = 2 * static_cast<unsigned __int128>(n) + 1;
  for (int i = 0; i < 16; ++i) head[31 - i] = static_cast<std::uint8_t>(marker >> (8 * i));
  store(head, big_endian_u128(slot));
  Hash256 base = keccak256(slot_word);
  for (std::uint64_t at = 0; at < n; at += 32) {
    std::vector<std::uint8_t> word(32, 0);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min<std::uint64_t>(32, n - at), word.begin());
    std::vector<std::uint8_t> address(base.begin(), base.end());
    // base + at/32 as a 256-bit big-endian sum.
    std::uint64_t carry = at / 32;
    for (int i = 31; i >= 0 && carry != 0; --i) {
      const std::uint64_t sum = address[static_cast<std::size_t>(i)] + (carry & 0xFF);
      address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum);
      carry = (carry >> 8) + (sum >> 8);
    }
    store(word, address);
  }
}

}  // namespace zerlinth::evm
