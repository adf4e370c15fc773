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

// The class of `instr`: its opcode's, except that an `AbiEncode` standing for a
// standard-library call other than `encode` (a test helper such as `advance_time` or
// `random_address`, or a module method without an opcode of its own) counts as a call,
// since what it stands for may differ from one call to the next or act on the world.
OpClass class_of(const ir::Instr& instr);

// True when storage or memory read before `instr` may read differently after it: writes,
// calls (which can re-enter the contract) and the refused opcodes.
bool may_change_state(const ir::Instr& instr);

// True when `instr` may go once its result is unused: it neither writes, calls, logs nor
// can revert. Checked arithmetic qualifies only when its operands are constants that fold
// without overflow, division only by a non-zero integer constant.
bool removable_when_unused(const ir::IrFunction& function, const ir::Instr& instr);

}  // namespace zerlinth::opt
