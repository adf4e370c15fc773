/*
 * Decides from an opcode's effect class whether an instruction can make earlier reads stale and
 * whether it may go once nothing uses its result. Both answers start at `class_of`; the second
 * also looks at constant operands, which can show that guarded arithmetic will not revert. A class
 * outside the listed ones gets the cautious answer in both: it changes state and it stays.
 */
#include "opt/effects.h"

#include "opt/constant_fold.h"
#include "opt/helpers.h"

namespace zerlinth::opt {
namespace {

using ir::Opcode;

// A divisor the back end emits no zero check for.
bool nonzero_integer(const ir::IrFunction& function, ir::Value value) {
  const ir::IrConstant* constant = constant_of(function, value);
  const auto* integer = constant ? constant->get_if<ir::IrConstant::Integer>() : nullptr;
  return integer && integer->value != 0;
}

}  // namespace

OpClass op_class(Opcode::Kind kind) { return ir::opcode_info(kind).effect; }

OpClass class_of(const ir::Instr& instr) { return op_class(instr.opcode.kind()); }

bool may_change_state(const ir::Instr& instr) {
  switch (class_of(instr)) {
    case OpClass::Write:
    case OpClass::Call:
      return true;
    case OpClass::Pure:
    case OpClass::Guarded:
    case OpClass::Read:
    case OpClass::ReadGuarded:
    case OpClass::Observable:
      return false;
  }
  return true;
}

bool removable_when_unused(const ir::IrFunction& function, const ir::Instr& instr) {
  const Opcode::Kind kind = instr.opcode.kind();
  switch (class_of(instr)) {
    case OpClass::Pure:
    case OpClass::Read:
      return true;
    case OpClass::Guarded:
      if (kind == Opcode::AddChecked || kind == Opcode::SubChecked || kind == Opcode::MulChecked) {
        // Constants that fold cannot overflow at run time either.
        return constant_fold::evaluate(function, instr).has_value();
      }
      // The divisor is operand 1 and must be a known integer: an unused `x / 4` may go, while `x /
      // 0` and `x / y` stay.
      if (kind == Opcode::Div || kind == Opcode::Mod) {
        return instr.operands.size() == 2 && nonzero_integer(function, instr.operands[1]);
      }
      return false;
    case OpClass::ReadGuarded:
    case OpClass::Write:
    case OpClass::Call:
    case OpClass::Observable:
      return false;
  }
  return false;
}

}  // namespace zerlinth::opt
