// `try_action`: the body runs in a call of the contract to itself, so that a failure of any
// kind (a revert, a failed check, running out of gas) undoes the body's effects and the
// handler runs instead. Arguments are any values the ABI carries; results are words.
#include "evm/generator.h"

#include <algorithm>

#include "evm/abi.h"

namespace zerlinth::evm {

Selector Codegen::try_body_selector(const ir::IrFunction& fn) const {
  const std::string signature = function_signature(fn, module_.structs);
  auto taken = [&](const Selector& candidate) {
    return std::any_of(selectors.begin(), selectors.end(), [&](const auto& entry) { return entry.second == candidate; }) ||
           std::find(try_selectors_.begin(), try_selectors_.end(), candidate) != try_selectors_.end();
  };
  // The body's name cannot be written in a program, so its signature is no public function's;
  // four bytes of a hash can still coincide, and then a counter moves it on.
  Selector selector = selector_of(signature);
  for (std::uint32_t salt = 1; taken(selector); ++salt) selector = selector_of(signature + "#" + std::to_string(salt));
  return selector;
}

void Codegen::emit_try_call(Assembler& a, const ir::Instr& instr) {
  const std::uint32_t body = *instr.opcode.field_index();
  const Selector selector = body < try_selectors_.size() ? try_selectors_[body] : Selector{};
  // The results stay in the return data until `TryResult` reads them.
  if (any_abi_object(instr.operands)) {
    // Texts, byte strings, structs and lists go as the arguments' ABI tuple, built at the
    // free pointer after the selector.
    a.push0();
    a.push0();
    emit_selector_tuple(a, selector, instr.operands);
  } else {
    const Area area = emit_selector_words(a, selector, instr.operands);
    a.push0();
    a.push0();
    push_area(a, area);
  }
  a.push0();
  a.op(ADDRESS);
  // All the gas there is: the EVM keeps a 64th back, for the handler.
  a.op(GAS);
  a.op(CALL);
  mstore_result(a, instr);
}

void Codegen::emit_try_result(Assembler& a, const ir::Instr& instr) {
  const std::uint64_t offset = 32 * static_cast<std::uint64_t>(*instr.opcode.field_index());
  // RETURNDATACOPY reverts when the return data is shorter; the body always returns all its words.
  a.push_bytes({0x20});
  push_offset(a, offset, true);
  a.push0();
  a.op(RETURNDATACOPY);
  a.push0();
  a.op(MLOAD);
  mstore_result(a, instr);
}

void Codegen::emit_try_return(Assembler& a, const ir::Instr& instr) {
  const std::uint64_t size = 32 * static_cast<std::uint64_t>(instr.operands.size());
  const std::uint64_t base = area_base(0, size);
  for (std::size_t k = 0; k < instr.operands.size(); ++k) {
    load_operand(a, instr.operands[k]);
    push_offset(a, base + 32 * static_cast<std::uint64_t>(k));
    a.op(MSTORE);
  }
  push_offset(a, size);
  push_offset(a, base, true);
  a.op(RETURN);
}

}  // namespace zerlinth::evm
