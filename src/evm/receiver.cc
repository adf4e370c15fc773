#include <string>

#include "evm/generator.h"

namespace zerlinth::evm {
namespace {

// `onERC721Received(address,address,uint256,bytes)`, which a willing recipient returns.
constexpr std::uint8_t kReceived[] = {0x15, 0x0b, 0x7a, 0x02};
constexpr std::uint32_t kWordLimit = 0xFFFFFFFF;

}  // namespace

void Codegen::emit_erc721_receiver_check(Assembler& a, const ir::IrBlock& block) {
  const ir::IrFunction& fn = *scope_.fn;
  if (fn.params.size() < 3) return;
  const bool with_data = fn.params.size() >= 4;
  const std::string suffix = scope_.tag + "_b" + std::to_string(block.id.index);
  const AsmLabel done = a.label("__erc721_ok_" + suffix);
  const AsmLabel refused = a.label("__erc721_refused_" + suffix);
  // Everything lives past the function's value words: two words for the data's offset and
  // length, then the call data.
  const std::uint64_t offset_word = scope_.far_area;
  const std::uint64_t length_word = offset_word + 32;
  const std::uint64_t call = offset_word + 64;

  if (with_data) {
    // The `bytes` argument is copied as the caller encoded it: its offset (the fourth head
    // word) and length must lie within the call data.
    // Reverts unless the word on the stack is below the limit; the word stays.
    auto revert_unless_small = [&] {
      a.push_u32(kWordLimit);
      a.op(DUP2);
      a.op(GT);
      a.push_label(revert_);
      a.op(JUMPI);
    };
    a.push_bytes({0x64});
    a.op(CALLDATALOAD);
    revert_unless_small();
    push_offset(a, offset_word);
    a.op(MSTORE);
    push_offset(a, offset_word);
    a.op(MLOAD);
    a.push_bytes({0x04});
    a.op(ADD);
    a.op(CALLDATALOAD);
    revert_unless_small();
    push_offset(a, length_word);
    a.op(MSTORE);
    // 4 + offset + 32 + length must not pass the end of the call data.
    push_offset(a, offset_word);
    a.op(MLOAD);
    push_offset(a, length_word);
    a.op(MLOAD);
    a.op(ADD);
    a.push_bytes({0x24});
    a.op(ADD);
    a.op(CALLDATASIZE);
    a.op(LT);
    a.push_label(revert_);
    a.op(JUMPI);
  }

  // A recipient without code (an account, or a contract under construction) is not asked.
  load_operand(a, fn.params[1].value);
  a.op(EXTCODESIZE);
  a.op(ISZERO);
  a.push_label(done);
  a.op(JUMPI);

  a.push_bytes(kReceived);
  a.push_bytes({0xE0});
  a.op(SHL);
  push_offset(a, call);
  a.op(MSTORE);
  a.op(CALLER);
  push_offset(a, call + 4);
  a.op(MSTORE);
  load_operand(a, fn.params[0].value);
  push_offset(a, call + 36);
  a.op(MSTORE);
  load_operand(a, fn.params[2].value);
  push_offset(a, call + 68);
  a.op(MSTORE);
  a.push_bytes({0x80});
  push_offset(a, call + 100);
  a.op(MSTORE);

  a.push_bytes({0x20});  // return size
  push_offset(a, call);  // return offset
  if (with_data) {
    // The length word, the bytes, and zeros up to the next word.
    push_offset(a, length_word);
    a.op(MLOAD);
    push_offset(a, call + 132);
    a.op(MSTORE);
    a.push0();
    push_offset(a, length_word);
    a.op(MLOAD);
    push_offset(a, call + 164);
    a.op(ADD);
    a.op(MSTORE);
    push_offset(a, length_word);
    a.op(MLOAD);
    push_offset(a, offset_word);
    a.op(MLOAD);
    a.push_bytes({0x24});
    a.op(ADD);
    push_offset(a, call + 164);
    a.op(CALLDATACOPY);
    // Argument size: 164 + the length rounded up to whole words.
    push_offset(a, length_word);
    a.op(MLOAD);
    a.push_bytes({0x1F});
    a.op(ADD);
    a.push_bytes({0x05});
    a.op(SHR);
    a.push_bytes({0x05});
    a.op(SHL);
    a.push_bytes({0xA4});
    a.op(ADD);
  } else {
    a.push0();
    push_offset(a, call + 132);
    a.op(MSTORE);
    a.push_bytes({0xA4});
  }
  push_offset(a, call);  // argument offset
  a.push0();             // no value
  load_operand(a, fn.params[1].value);
  a.op(GAS);
  a.op(CALL);
  a.op(ISZERO);
  a.push_label(refused);
  a.op(JUMPI);
  // The answer must be a whole word holding the selector.
  a.op(RETURNDATASIZE);
  a.push_bytes({0x20});
  a.op(GT);
  a.push_label(refused);
  a.op(JUMPI);
  push_offset(a, call);
  a.op(MLOAD);
  a.push_bytes({0xE0});
  a.op(SHR);
  a.push_bytes(kReceived);
  a.op(EQ);
  a.push_label(done);
  a.op(JUMPI);

  a.label_def(refused);
  if (const ir::IrError* error = error_named("InvalidReceiver"); error != nullptr && error->fields.empty()) {
    const Selector& selector = error_selector(*error);
    a.push_bytes({selector.begin(), selector.end()});
    a.push_bytes({0xE0});
    a.op(SHL);
    a.push0();
    a.op(MSTORE);
    a.push_bytes({0x04});
    a.push0();
    a.op(REVERT);
  } else {
    a.push0();
    a.push0();
    a.op(REVERT);
  }
  a.label_def(done);
}

}  // namespace zerlinth::evm
