#include "evm/generator.h"

// Texts and byte strings across the ABI: decoded from call data with every bound checked,
// and encoded as the tails of ABI tuples (return data, events, errors).

namespace zerlinth::evm {
namespace {

// No offset or length from outside may exceed this, so that no sum of them wraps.
constexpr std::uint32_t kLengthLimit = 0xFFFFFFFF;

}  // namespace

void Codegen::emit_revert_if_above_limit(Assembler& a) {
  a.push_u32(kLengthLimit);
  a.op(DUP2);
  a.op(GT);
  a.push_label(revert_);
  a.op(JUMPI);
}

void Codegen::emit_decode_bytes(Assembler& a, AbiSource source, std::uint64_t head, std::uint64_t base) {
  const bool call_data = source == AbiSource::CallData;
  const std::uint8_t size = call_data ? CALLDATASIZE : RETURNDATASIZE;
  auto read_word = [&] { emit_abi_word(a, source); };
  // An answer must hold its head; the prologue has checked the call data's heads.
  if (!call_data) {
    push_offset(a, head + 32);
    a.op(size);
    a.op(LT);
    a.push_label(revert_);
    a.op(JUMPI);
  }
  // The head holds the offset of the length word, counted from `base` (the first head).
  push_offset(a, head);
  read_word();
  emit_revert_if_above_limit(a);
  if (base != 0) {
    push_offset(a, base);
    a.op(ADD);
  }                 // [p]
  a.op(size);
  a.op(DUP2);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(GT);         // p + 32 > size
  a.push_label(revert_);
  a.op(JUMPI);
  a.op(DUP1);
  read_word();      // [n, p]
  emit_revert_if_above_limit(a);
  a.op(size);
  a.op(DUP2);
  a.op(DUP4);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(GT);         // p + 32 + n > size
  a.push_label(revert_);
  a.op(JUMPI);
  a.op(DUP1);
  emit_new_bytes(a);  // [r, n, p]
  a.op(SWAP2);
  a.push_bytes({0x20});
  a.op(ADD);        // [p + 32, n, r]
  a.op(DUP3);
  a.push_bytes({0x20});
  a.op(ADD);        // [r + 32, p + 32, n, r]
  a.op(call_data ? CALLDATACOPY : RETURNDATACOPY);
}

void Codegen::emit_selector_tuple(Assembler& a, const Selector& selector, const std::vector<ir::Value>& values) {
  hold_constants(a, values);
  push_offset(a, scope_.free_pointer);
  a.op(MLOAD);      // [start]
  a.push_bytes({selector.begin(), selector.end()});
  a.push_bytes({0xE0});
  a.op(SHL);
  a.op(DUP2);
  a.op(MSTORE);
  a.push_bytes({0x04});
  a.op(ADD);        // [base]
  emit_encode_tuple(a, values);  // [end, base]
  release_constants(values);
  a.op(SWAP1);
  a.push_bytes({0x04});
  a.op(SWAP1);
  a.op(SUB);
  a.op(SWAP1);      // [end, start]
  emit_span(a);     // [start, size]
}

void Codegen::emit_return_bytes(Assembler& a, ir::Value value) {
  // The object is its ABI tail: the offset word goes just before it, over memory no one
  // reads any more.
  load_operand(a, value);
  a.push_bytes({0x20});
  a.op(DUP2);
  a.op(SUB);        // [p - 32, p]
  a.push_bytes({0x20});
  a.op(DUP2);
  a.op(MSTORE);
  a.op(SWAP1);
  a.op(MLOAD);
  emit_round_up32(a);
  a.push_bytes({0x40});
  a.op(ADD);
  a.op(SWAP1);      // [p - 32, size]
  a.op(RETURN);
}

void Codegen::emit_append_tail(Assembler& a) {
  a.op(DUP1);
  a.op(MLOAD);      // [n, p, c]
  a.op(DUP1);
  a.op(DUP4);
  a.op(MSTORE);     // [n, p, c]
  a.op(SWAP1);
  a.push_bytes({0x20});
  a.op(ADD);        // [p + 32, n, c]
  a.op(DUP3);
  a.push_bytes({0x20});
  a.op(ADD);        // [c + 32, p + 32, n, c]
  a.op(DUP3);
  a.op(SWAP2);
  a.op(SWAP1);      // [c + 32, p + 32, n, n, c]
  emit_copy_words(a);  // [n, c]
  emit_round_up32(a);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(ADD);
}

bool Codegen::any_byte_string(const std::vector<ir::Value>& values) const {
  for (ir::Value value : values) {
    if (holds_bytes(value)) return true;
  }
  return false;
}

bool Codegen::any_abi_object(const std::vector<ir::Value>& values) const {
  for (ir::Value value : values) {
    if (holds_bytes(value) || is_aggregate(container_type(value))) return true;
  }
  return false;
}

types::Ty Codegen::abi_value_type(ir::Value value) const {
  if (holds_bytes(value)) return types::Ty::text();
  return container_type(value);
}

void Codegen::emit_encode_tuple(Assembler& a, const std::vector<ir::Value>& values) {
  // [base]: the heads first, a word as itself and a struct of words inline; then the tails of
  // texts, byte strings, lists and structs with such members, each head holding its tail's
  // offset from the base.
  std::vector<types::Ty> types;
  std::vector<std::uint64_t> heads;
  std::uint64_t size = 0;
  for (ir::Value value : values) {
    types.push_back(abi_value_type(value));
    heads.push_back(size);
    size += abi_head_size(types.back());
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (abi_dynamic(types[k])) continue;
    load_operand(a, values[k]);
    a.op(DUP2);
    if (heads[k] != 0) {
      push_offset(a, heads[k]);
      a.op(ADD);
    }
    emit_abi_static(a, types[k], 0);
  }
  a.op(DUP1);
  push_offset(a, size);
  a.op(ADD);        // [cursor, base]
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!abi_dynamic(types[k])) continue;
    a.op(DUP2);
    a.op(DUP2);
    a.op(SUB);      // [cursor - base, cursor, base]
    a.op(DUP3);
    if (heads[k] != 0) {
      push_offset(a, heads[k]);
      a.op(ADD);
    }
    a.op(MSTORE);
    load_operand(a, values[k]);
    a.op(SWAP1);    // [cursor, value, base]
    emit_abi_tail(a, types[k], 0);
  }
}

void Codegen::emit_bytes_log(Assembler& a, const ir::Instr& instr, const std::vector<bool>& indexed,
                             const Hash256& topic0) {
  hold_constants(a, instr.operands);
  std::vector<ir::Value> data;
  std::size_t topics = 0;
  for (std::size_t i = 0; i < instr.operands.size(); ++i) {
    if (indexed[i]) {
      ++topics;
    } else {
      data.push_back(instr.operands[i]);
    }
  }
  // The first indexed operand ends nearest the top: it is topic1. An indexed text or byte
  // string is the Keccak-256 of its bytes; an indexed struct or list that of its encoding in
  // place, built at the free pointer.
  for (std::size_t i = instr.operands.size(); i-- > 0;) {
    if (!indexed[i]) continue;
    load_operand(a, instr.operands[i]);
    if (holds_bytes(instr.operands[i])) {
      emit_bytes_digest(a);
    } else if (const types::Ty ty = container_type(instr.operands[i]); is_aggregate(ty)) {
      push_offset(a, scope_.free_pointer);
      a.op(MLOAD);
      a.op(DUP1);
      a.op(SWAP2);
      a.op(SWAP1);  // [start, value, start]
      emit_topic_preimage(a, ty, 0);
      emit_span(a);
      a.op(KECCAK256);
    }
  }
  a.push_bytes({topic0.begin(), topic0.end()});
  push_offset(a, scope_.free_pointer);
  a.op(MLOAD);
  emit_encode_tuple(a, data);  // [end, base]
  release_constants(instr.operands);
  emit_span(a);     // [base, size]
  emit_log_op(a, topics);
}

void Codegen::emit_bytes_revert(Assembler& a, const Selector& selector, const std::vector<ir::Value>& args) {
  emit_selector_tuple(a, selector, args);
  a.op(REVERT);
}

}  // namespace zerlinth::evm
