#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/function_builder.h"
#include "ir/module.h"
#include "support/u128.h"
#include "types/ty.h"

namespace zerlinth::stdlib {

// One synthesized function under construction. It writes IR as the lowering does (one value
// counter for parameters, constants and results; domains derived from types; fresh blocks
// ending in `Unreachable`), and gives every parameter, value, instruction and block the
// construct's span.
class FuncBuilder {
 public:
  // The function numbered `index` (its future position in the module's function list), with
  // its entry block 0 ending in `Return` without a value.
  FuncBuilder(std::uint32_t index, std::string name, ir::FunctionKind kind, std::optional<types::Ty> ret,
              zerlinth::diag::Span span);

  // The next parameter, as a new value of type `ty`.
  ir::Value add_param(std::string name, types::Ty ty);
  // A new value defined by `constant`; no instruction is added.
  ir::Value emit_const(ir::IrConstant constant, types::Ty ty);
  // Appends an instruction to the current block; with a result type, the new result value.
  std::optional<ir::Value> emit_instr(ir::Opcode opcode, std::vector<ir::Value> operands,
                                      std::optional<types::Ty> result_ty);
  // `emit_instr` with a result.
  ir::Value emit_value(ir::Opcode opcode, std::vector<ir::Value> operands, types::Ty result_ty);
  // `emit_instr` without a result, for an instruction used only for its effect.
  void emit_effect(ir::Opcode opcode, std::vector<ir::Value> operands);
  // `SLoad` of `field`, producing the field's declared type.
  ir::Value load(const ir::IrModule& module, ir::GlobalId field);

  // A new empty block ending in `Unreachable`; its id is the block count before appending.
  ir::BlockId append_block();
  // Ends the current block with `terminator`.
  void set_terminator(ir::Terminator terminator);
  // Makes `block` the block new instructions go to.
  void switch_to(ir::BlockId block);
  // Ends the current block with `Return` of `value` (without a value when absent).
  void emit_return(std::optional<ir::Value> value = std::nullopt);

  // The construct's span, which everything of this function carries.
  zerlinth::diag::Span span() const { return span_; }

  // The finished function: no guards, qualifiers or annotations, entry block 0.
  ir::IrFunction finish() &&;

 private:
  ir::FunctionBuilder builder_;
  zerlinth::diag::Span span_;
};

// A builder for the function that will be appended next to `module`'s function list, at the
// construct's span.
FuncBuilder start_function(const ir::IrModule& module, std::string name, ir::FunctionKind kind,
                           std::optional<types::Ty> ret);
// A view without parameters returning the `Text` constant `text`.
ir::IrFunction synth_text_view(const ir::IrModule& module, std::string name, std::string text);
// A view without parameters returning the `Integer` constant `value` as an `Amount`.
ir::IrFunction synth_integer_view(const ir::IrModule& module, std::string name, u128 value);

// The token's `decimals` view: the `Integer` constant, announced as the standard's `uint8`.
ir::IrFunction synth_decimals_view(const ir::IrModule& module, u128 value);

// `Integer` `value` of type `Amount`.
ir::Value emit_integer(FuncBuilder& fb, u128 value);
// `Bool` `value` of type `Bool`.
ir::Value emit_bool(FuncBuilder& fb, bool value);
// `ZeroAddress` of type `Address`.
ir::Value emit_zero_address(FuncBuilder& fb);
// `Text` `value` of type `Text`.
ir::Value emit_text(FuncBuilder& fb, std::string value);
// `Emit` of the event named `event` with `args`.
void emit_event(FuncBuilder& fb, std::string event, std::vector<ir::Value> args);

// "Check `cond` else `error`": two fresh blocks A and B, the current block branches on `cond`
// to A and B, B reverts with `error` without arguments, and A becomes current.
void emit_check_else(FuncBuilder& fb, ir::Value cond, std::string error);
// Reverts unless the caller is the deployer: `LoadCaller`, `LoadDeployer`, `Eq`, `Assert`.
void emit_assert_caller_is_deployer(FuncBuilder& fb);

}  // namespace zerlinth::stdlib
