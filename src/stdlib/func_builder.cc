/*
 * Builds functions that have no source text of their own, on top of the general IR builder,
 * stamping one span on everything it emits. A synthesizer calls `start_function`, adds parameters
 * and instructions to the current block, ends that block with a return, and takes the result with
 * `finish`. The free helpers below go through the same builder, so constants, events and checks
 * land wherever the current block is at that moment.
 */
#include "stdlib/func_builder.h"

#include <utility>

#include "types/domain.h"

namespace zerlinth::stdlib {

using ir::Opcode;
using ir::Value;
using types::Ty;
using zerlinth::diag::Span;

FuncBuilder::FuncBuilder(std::uint32_t index, std::string name, ir::FunctionKind kind, std::optional<Ty> ret,
                         Span span)
    : builder_(index, {std::move(name), span}, kind, span), span_(span) {
  // The wrapped builder's constructor takes no return type, so it is stored on the function here,
  // before any instruction is added.
  builder_.function().ret = std::move(ret);
}

Value FuncBuilder::add_param(std::string name, Ty ty) { return builder_.add_param(std::move(name), std::move(ty), span_); }

Value FuncBuilder::emit_const(ir::IrConstant constant, Ty ty) {
  return builder_.emit_const(std::move(constant), std::move(ty), span_);
}

std::optional<Value> FuncBuilder::emit_instr(Opcode opcode, std::vector<Value> operands, std::optional<Ty> result_ty) {
  // The domain has to be worked out before the call below, which moves `result_ty` away. An
  // instruction without a result has no type to derive one from and counts as plaintext.
  types::PrivacyDomain domain = result_ty ? types::domain_of(*result_ty) : types::PrivacyDomain::Plaintext;
  return builder_.emit_instr(std::move(opcode), std::move(operands), std::move(result_ty), domain, span_);
}

Value FuncBuilder::emit_value(Opcode opcode, std::vector<Value> operands, Ty result_ty) {
  // The dereference is valid because a result type is always passed on here, and `emit_instr`
  // yields a value whenever it gets one.
  return *emit_instr(std::move(opcode), std::move(operands), std::move(result_ty));
}

void FuncBuilder::emit_effect(Opcode opcode, std::vector<Value> operands) {
  emit_instr(std::move(opcode), std::move(operands), std::nullopt);
}

// `field` must be an id of this same `module`, because its index is used on the field list without
// a bounds check.
Value FuncBuilder::load(const ir::IrModule& module, ir::GlobalId field) {
  // A struct or choice field is loaded as the unknown word the back end handles it as.
  return emit_value(Opcode::sload(field), {}, types::erase_named(module.fields[field.index].ty));
}

// The new block does not become current. `emit_check_else` relies on this when it creates two
// blocks and then still ends the old one.
ir::BlockId FuncBuilder::append_block() { return builder_.create_block(span_); }

void FuncBuilder::set_terminator(ir::Terminator terminator) { builder_.set_terminator(std::move(terminator)); }

void FuncBuilder::switch_to(ir::BlockId block) { builder_.switch_to(block); }

void FuncBuilder::emit_return(std::optional<Value> value) { set_terminator(ir::Terminator::Return{value}); }

// Callable only on an rvalue, hence `std::move(fb).finish()` at the call sites. The builder's
// contents are moved out, so it must not be used afterwards.
ir::IrFunction FuncBuilder::finish() && { return std::move(builder_).finish(); }

// With 7 functions in the module the new one gets number 7. It has to be appended before the next
// one is started, or both would carry the same number.
FuncBuilder start_function(const ir::IrModule& module, std::string name, ir::FunctionKind kind, std::optional<Ty> ret) {
  return FuncBuilder(static_cast<std::uint32_t>(module.functions.size()), std::move(name), kind, std::move(ret),
                     module.span);
}

ir::IrFunction synth_text_view(const ir::IrModule& module, std::string name, std::string text) {
  FuncBuilder fb = start_function(module, std::move(name), ir::FunctionKind::View, Ty::text());
  fb.emit_return(emit_text(fb, std::move(text)));
  return std::move(fb).finish();
}

ir::IrFunction synth_integer_view(const ir::IrModule& module, std::string name, u128 value) {
  FuncBuilder fb = start_function(module, std::move(name), ir::FunctionKind::View, Ty::amount());
  fb.emit_return(emit_integer(fb, value));
  return std::move(fb).finish();
}

ir::IrFunction synth_decimals_view(const ir::IrModule& module, u128 value) {
  ir::IrFunction function = synth_integer_view(module, "decimals", value);
  // The IR still returns an `Amount`, which would be announced as `uint256`. Only the announced
  // type is replaced, so the body stays the same as for other integer views.
  function.abi_ret_type = "uint8";
  return function;
}

Value emit_integer(FuncBuilder& fb, u128 value) { return fb.emit_const(ir::IrConstant::integer(value), Ty::amount()); }

Value emit_bool(FuncBuilder& fb, bool value) { return fb.emit_const(ir::IrConstant::boolean(value), Ty::boolean()); }

Value emit_zero_address(FuncBuilder& fb) { return fb.emit_const(ir::IrConstant::ZeroAddress{}, Ty::address()); }

Value emit_text(FuncBuilder& fb, std::string value) {
  return fb.emit_const(ir::IrConstant::Text{std::move(value)}, Ty::text());
}

void emit_event(FuncBuilder& fb, std::string event, std::vector<Value> args) {
  fb.emit_effect(Opcode::emit({std::move(event), fb.span()}), std::move(args));
}

// The order of the steps fixes the block ids. With only entry block 0 present, pass becomes 1 and
// fail becomes 2, and the code after the call goes into 1. A second check then branches from 1 to
// 3 or 4, so checks can be chained one after another.
void emit_check_else(FuncBuilder& fb, Value cond, std::string error) {
  ir::BlockId pass = fb.append_block();
  ir::BlockId fail = fb.append_block();
  fb.set_terminator(ir::Terminator::Branch{cond, pass, fail, {}, {}});
  fb.switch_to(fail);
  // A fresh block ends in `Unreachable`, so the failing side needs its revert set explicitly
  // before the builder returns to the passing side.
  fb.set_terminator(ir::Terminator::RevertWith{std::move(error), {}});
  fb.switch_to(pass);
}

// Uses an assertion in the current block, so unlike `emit_check_else` it adds no blocks and names
// no error.
void emit_assert_caller_is_deployer(FuncBuilder& fb) {
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value deployer = fb.emit_value(Opcode::LoadDeployer, {}, Ty::address());
  Value same = fb.emit_value(Opcode::Eq, {caller, deployer}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {same});
}

}  // namespace zerlinth::stdlib
