/*
 * Builds one IR function: values get numbered and described in side tables, while instructions are
 * appended to whichever block is current. A caller creates blocks, switches to one, emits into it
 * and sets its terminator. `finish` runs on an rvalue and moves the function out, so it is the
 * last call on a builder.
 */
#include "ir/function_builder.h"

#include <type_traits>

#include "ir/storage_roots.h"

namespace zerlinth::ir {

using zerlinth::diag::Span;

FunctionBuilder::FunctionBuilder(std::uint32_t index, Name name, FunctionKind kind, Span span) {
  function_.name = std::move(name);
  function_.kind = kind;
  function_.index = index;
  function_.span = span;
  function_.entry = BlockId{0};
  // Pushed first so that block 0 sits at position 0, which the default `current_` already names;
  // emission can start without a `switch_to`.
  function_.blocks.push_back(IrBlock{BlockId{0}, {}, {}, Terminator::Return{}, span});
}

Value FunctionBuilder::new_value(ValueInfo info, types::Ty ty, types::PrivacyDomain domain, Span span) {
  // The number is fresh on each call, so the entries made below for one value never replace those
  // of another.
  Value value{next_value_++};
  function_.values.emplace_back(value, std::move(info));
  function_.value_types.insert_or_assign(value, std::move(ty));
  function_.value_domains.insert_or_assign(value, domain);
  function_.value_spans.insert_or_assign(value, span);
  return value;
}

Value FunctionBuilder::emit_const(IrConstant constant, types::Ty ty, Span span) {
  // Read before `ty` is moved away in the next statement.
  types::PrivacyDomain domain = types::domain_of(ty);
  return new_value(ValueInfo::Const{std::move(constant)}, std::move(ty), domain, span);
}

std::optional<Value> FunctionBuilder::emit_instr(Opcode opcode, std::vector<Value> operands,
                                                 std::optional<types::Ty> result_ty, types::PrivacyDomain domain,
                                                 Span span, InstrMetadata metadata) {
  IrBlock& target = block(current_);
  std::optional<Value> result;
  if (result_ty) {
    // Taken before the push, so it is the index the instruction is about to get: the third one in
    // a block records 2.
    auto position = static_cast<std::uint32_t>(target.instrs.size());
    result = new_value(ValueInfo::Instr{position, current_}, std::move(*result_ty), domain, span);
  }
  target.instrs.push_back(Instr{std::move(opcode), std::move(operands), result, span, std::move(metadata)});
  return result;
}

Value FunctionBuilder::emit_value(Opcode opcode, std::vector<Value> operands, types::Ty result_ty,
                                  types::PrivacyDomain domain, Span span, InstrMetadata metadata) {
  // The dereference relies on `emit_instr` filling its result whenever a result type is passed, as
  // it is here.
  return *emit_instr(std::move(opcode), std::move(operands), std::move(result_ty), domain, span, std::move(metadata));
}

void FunctionBuilder::emit_effect(Opcode opcode, std::vector<Value> operands, Span span) {
  // The domain is a filler: without a result type no value is made and it is not read.
  emit_instr(std::move(opcode), std::move(operands), std::nullopt, types::PrivacyDomain::Plaintext, span);
}

Value FunctionBuilder::add_param(std::string name, types::Ty ty, Span name_span) {
  auto position = static_cast<std::uint32_t>(function_.params.size());
  types::PrivacyDomain domain = types::domain_of(ty);
  // `ty` is copied here because the parameter record below needs it as well.
  Value value = new_value(ValueInfo::Param{function_.index, position}, ty, domain, name_span);
  function_.params.push_back(IrParam{std::move(name), std::move(ty), name_span, value});
  return value;
}

BlockId FunctionBuilder::create_block(Span span) {
  // The size before the push becomes the id, which keeps `block()` a plain index.
  BlockId id{static_cast<std::uint32_t>(function_.blocks.size())};
  function_.blocks.push_back(IrBlock{id, {}, {}, Terminator::Unreachable{}, span});
  return id;
}

Value FunctionBuilder::add_block_param(BlockId id, types::Ty ty, types::PrivacyDomain domain, Span span) {
  auto position = static_cast<std::uint32_t>(block(id).params.size());
  Value value = new_value(ValueInfo::BlockParam{id, position}, std::move(ty), domain, span);
  block(id).params.push_back(value);
  return value;
}

bool FunctionBuilder::terminator_open() const {
  const Terminator& t = terminator();
  // Any other terminator counts as open, including the `Unreachable` of a new block.
  return !t.is<Terminator::Return>() && !t.is<Terminator::RevertWith>();
}

IrFunction FunctionBuilder::finish() && {
  record_storage_roots(function_);
  // Shrinking a vector may reallocate it, and the library copies elements whose move could throw.
  static_assert(std::is_nothrow_move_constructible_v<Instr>, "trimming moves instructions, never copies them");
  for (IrBlock& block : function_.blocks) block.instrs.shrink_to_fit();
  function_.blocks.shrink_to_fit();
  function_.values.shrink_to_fit();
  function_.value_types.shrink_to_fit();
  function_.value_domains.shrink_to_fit();
  function_.value_spans.shrink_to_fit();
  // A member is not moved implicitly on return, so the `std::move` is what avoids a copy.
  return std::move(function_);
}

}  // namespace zerlinth::ir
