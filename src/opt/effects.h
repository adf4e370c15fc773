#pragma once

#include <cstdint>

#include "ir/function.h"
#include "ir/instr.h"
#include "ir/opcode.h"
#include "ir/opcode_table.h"

namespace zerlinth::opt {

// What running an opcode can do besides computing its result: the opcode table's effect.
using OpClass = ir::Effect;

// The class of the variant numbered `kind`.
OpClass op_class(ir::Opcode::Kind kind);

// The class of `instr`: its opcode's, except that an `AbiEncode` standing for a
// standard-library call other than `encode` (a test helper such as `advance_time` or
// `random_address`, or a module method without an opcode of its own) counts as a call,
// since what it stands for may differ from one call to the next or act on the world.
OpClass class_of(const ir::Instr& instr);

// True when storage or memory read before `instr` may read differently after it: writes,
// calls (which can re-enter the contract) and what this release cannot say (which counts as a call).
bool may_change_state(const ir::Instr& instr);

// True when `instr` may go once its result is unused: it neither writes, calls, logs nor
// can revert. Checked arithmetic qualifies only when its operands are constants that fold
// without overflow, division only by a non-zero integer constant.
bool removable_when_unused(const ir::IrFunction& function, const ir::Instr& instr);

}  // namespace zerlinth::opt
