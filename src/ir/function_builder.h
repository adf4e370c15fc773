#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/function.h"
#include "ir/instr.h"
#include "types/domain.h"
#include "types/ty.h"

namespace zerlinth::ir {

// The function under construction and the block that code is appended to. Blocks are
// created with ids equal to their positions, so lookups while building are direct.
class FunctionBuilder {
 public:
  // The function with its entry block 0 (carrying `span`, ending in `Return` without value).
  FunctionBuilder(std::uint32_t index, Name name, FunctionKind kind, zerlinth::diag::Span span);

  // A new constant value every time (constants are not shared); no instruction is emitted.
  Value emit_const(IrConstant constant, types::Ty ty, zerlinth::diag::Span span);
  // Appends an instruction to the current block; with a result type it defines a new value
  // of that type and `domain`, which is returned.
  std::optional<Value> emit_instr(Opcode opcode, std::vector<Value> operands, std::optional<types::Ty> result_ty,
                                  types::PrivacyDomain domain, zerlinth::diag::Span span,
                                  InstrMetadata metadata = {});
  // `emit_instr` for an instruction that always has a result.
  Value emit_value(Opcode opcode, std::vector<Value> operands, types::Ty result_ty, types::PrivacyDomain domain,
                   zerlinth::diag::Span span, InstrMetadata metadata = {});
  // `emit_instr` for an instruction used only for its effect.
  void emit_effect(Opcode opcode, std::vector<Value> operands, zerlinth::diag::Span span);

  // The next parameter of the function, as value `Param` (index, position).
  Value add_param(std::string name, types::Ty ty, zerlinth::diag::Span name_span);
  // A new empty block ending in `Unreachable`; it does not become current.
  BlockId create_block(zerlinth::diag::Span span);
  // A new parameter appended to `block`.
  Value add_block_param(BlockId block, types::Ty ty, types::PrivacyDomain domain, zerlinth::diag::Span span);

  BlockId current() const { return current_; }
  void switch_to(BlockId block) { current_ = block; }
  const Terminator& terminator() const { return block(current_).terminator; }
  void set_terminator(Terminator terminator) { block(current_).terminator = std::move(terminator); }
  // True unless the current block already ends in `Return` or `RevertWith`.
  bool terminator_open() const;

  // The recorded type of `value`, or `Unknown`.
  types::Ty type_of(Value value) const { return function_.type_of(value); }
  IrFunction& function() { return function_; }
  // The function, each map and list operation naming the storage field it works on, its lists
  // trimmed to their length: a module holds thousands of functions and growing lists keep up
  // to twice the room they use.
  IrFunction finish() &&;

 private:
  Value new_value(ValueInfo info, types::Ty ty, types::PrivacyDomain domain, zerlinth::diag::Span span);
  IrBlock& block(BlockId id) { return function_.blocks[id.index]; }
  const IrBlock& block(BlockId id) const { return function_.blocks[id.index]; }

  IrFunction function_;
  std::uint32_t next_value_ = 0;
  BlockId current_{0};
};

}  // namespace zerlinth::ir
