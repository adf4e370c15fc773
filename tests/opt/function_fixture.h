/*
 * Gives the optimizer tests a short way to build a function by hand and to look inside it
 * afterwards. A test creates an `Fn`, adds parameters and instructions to the current block,
 * closes the block with `end` or `ret`, moves on with `switch_to`, and finally calls `take` once.
 * The free functions then read the finished function by block id, with block 0, the entry, as the
 * default. A lookup that finds nothing gives an empty list or a marker value, so a wrong id shows
 * up as a failed comparison.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ir/function.h"
#include "ir/function_builder.h"
#include "ir/module.h"
#include "opt/helpers.h"
#include "types/domain.h"
#include "types/ty.h"

namespace zerlinth::opt::testing {

using ir::BlockId;
using ir::IrConstant;
using ir::IrFunction;
using ir::Opcode;
using ir::Terminator;
using ir::Value;
using types::Ty;

// Each kind of builder call below uses its own start, 1 for parameters up to 5 for blocks, so a
// diagnostic's span tells what it points at: `span_at(3)` is an instruction with a result.
inline zerlinth::diag::Span span_at(std::uint32_t start) { return {zerlinth::diag::SourceId{0}, start, start + 1}; }

// A function built by hand, one block at a time, with every value's type and domain recorded.
class Fn {
 public:
  // The last span, 0 to 500, is the one for the whole function; diagnostics about the function as
  // a whole are expected there.
  Fn() : builder_(0, {"f", span_at(0)}, ir::FunctionKind::Action, {zerlinth::diag::SourceId{0}, 0, 500}) {}

  Value param(Ty ty = Ty::amount()) {
    return builder_.add_param("p" + std::to_string(params_++), std::move(ty), span_at(1));
  }
  Value constant(IrConstant constant, Ty ty = Ty::amount()) {
    return builder_.emit_const(std::move(constant), std::move(ty), span_at(2));
  }
  Value integer(u128 value) { return constant(IrConstant::integer(value)); }
  Value op(Opcode opcode, std::vector<Value> operands, Ty ty = Ty::amount(), ir::InstrMetadata metadata = {}) {
    // Worked out before the call because `ty` is moved in it, and the order in which arguments are
    // evaluated is not fixed.
    types::PrivacyDomain domain = types::domain_of(ty);
    return builder_.emit_value(std::move(opcode), std::move(operands), std::move(ty), domain, span_at(3),
                               std::move(metadata));
  }
  void effect(Opcode opcode, std::vector<Value> operands) {
    builder_.emit_effect(std::move(opcode), std::move(operands), span_at(4));
  }
  BlockId block() { return builder_.create_block(span_at(5)); }
  void switch_to(BlockId block) { builder_.switch_to(block); }
  void end(Terminator terminator) { builder_.set_terminator(std::move(terminator)); }
  void ret(Value value) { end(Terminator::Return{value}); }

  // `finish` is called on the builder as an rvalue, so the `Fn` is used up and must not be built
  // on afterwards.
  IrFunction take() { return std::move(builder_).finish(); }

 private:
  ir::FunctionBuilder builder_;
  int params_ = 0;
};

// The opcode names of the instructions of block `id`, in order.
inline std::vector<std::string> opcodes_of(const IrFunction& function, BlockId id = BlockId{0}) {
  std::vector<std::string> out;
  if (const ir::IrBlock* block = function.find_block(id)) {
    for (const ir::Instr& instr : block->instrs) out.emplace_back(instr.opcode.stable_name());
  }
  return out;
}

// The value the `Return` of block `id` gives.
inline Value returned(const IrFunction& function, BlockId id = BlockId{0}) {
  const ir::IrBlock* block = function.find_block(id);
  const auto* ret = block ? block->terminator.get_if<Terminator::Return>() : nullptr;
  // The marker stands for a missing block, a terminator other than `Return`, and a `Return`
  // without a value alike.
  return ret && ret->value ? *ret->value : Value{0xFFFFFFFF};
}

// The operands of the instruction at `position` of block `id`.
inline std::vector<Value> operands_of(const IrFunction& function, std::size_t position, BlockId id = BlockId{0}) {
  const ir::IrBlock* block = function.find_block(id);
  if (!block || position >= block->instrs.size()) return {};
  return block->instrs[position].operands;
}

inline ir::IrModule module_of(std::vector<IrFunction> functions) {
  ir::IrModule module;
  module.name = "M";
  module.functions = std::move(functions);
  return module;
}

}  // namespace zerlinth::opt::testing
