#pragma once

#include <cstdint>

#include "ir/function.h"
#include "ir/instr.h"
#include "ir/opcode.h"

namespace zerlinth::opt {

// What running an opcode can do besides computing its result. It decides what the passes
// may remove when unused, merge with an equal instruction, or carry a loaded value across.
enum class OpClass : std::uint8_t {
  Pure,         // the result follows from the operands; never reverts
  Guarded,      // the result follows from the operands, but some operands make it revert
  Read,         // reads storage or memory; never reverts
  ReadGuarded,  // reads storage and reverts on some operands (an index out of bounds)
  Write,        // writes storage or memory
  Call,         // calls out (a precompile, a helper, another contract): can fail, re-enter and write
  Observable,   // logs, or reverts on its operand
  Refused,      // has no lowering: the back end rejects it with an error
};

// The class of the variant numbered `kind`.
OpClass op_class(ir::Opcode::Kind kind);

// True when storage or memory read before `kind` may read differently after it: writes,
// calls (which can re-enter the contract) and the refused opcodes.
bool may_change_state(ir::Opcode::Kind kind);

// True when `instr` may go once its result is unused: it neither writes, calls, logs nor
// can revert. Checked arithmetic qualifies only when its operands are constants that fold
// without overflow, division only by a non-zero integer constant.
bool removable_when_unused(const ir::IrFunction& function, const ir::Instr& instr);

}  // namespace zerlinth::opt
