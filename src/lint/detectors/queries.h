#pragma once

#include <cstddef>
#include <optional>

#include <vector>

#include "ir/function.h"
#include "ir/instr.h"
#include "ir/module.h"
#include "ir/opcode.h"

// Questions the detectors ask of functions and instructions.
namespace zerlinth::lint {

inline bool is_action(const ir::IrFunction& function) { return function.kind == ir::FunctionKind::Action; }
inline bool is_view(const ir::IrFunction& function) { return function.kind == ir::FunctionKind::View; }

inline bool has_opcode(const ir::Instr& instr, ir::Opcode::Kind kind) { return instr.opcode.kind() == kind; }

// A `Transfer` or an `ExternalCall`: code that hands control or value to another account.
inline bool is_transfer_like(const ir::Instr& instr) {
  return has_opcode(instr, ir::Opcode::Transfer) || has_opcode(instr, ir::Opcode::ExternalCall);
}

// Whether any instruction of `function` has the opcode `kind`.
inline bool contains_opcode(const ir::IrFunction& function, ir::Opcode::Kind kind) {
  for (const ir::IrBlock& block : function.blocks) {
    for (const ir::Instr& instr : block.instrs) {
      if (has_opcode(instr, kind)) return true;
    }
  }
  return false;
}

// Whether `function` stores to a field, itself or in the body of a `try_action` it runs (the
// bodies are functions of their own, numbered in module order, which the action calls).
inline bool writes_storage(const ir::IrModule& module, const ir::IrFunction& function) {
  std::vector<const ir::IrFunction*> bodies;
  for (const ir::IrFunction& candidate : module.functions) {
    if (candidate.kind == ir::FunctionKind::TryBody) bodies.push_back(&candidate);
  }
  // A body's own bodies have higher numbers, so the walk visits each body at most once.
  std::vector<const ir::IrFunction*> pending{&function};
  std::vector<bool> seen(bodies.size(), false);
  while (!pending.empty()) {
    const ir::IrFunction* current = pending.back();
    pending.pop_back();
    for (const ir::IrBlock& block : current->blocks) {
      for (const ir::Instr& instr : block.instrs) {
        if (has_opcode(instr, ir::Opcode::SStore)) return true;
        if (!has_opcode(instr, ir::Opcode::TryCall)) continue;
        const std::uint32_t number = *instr.opcode.field_index();
        if (number < bodies.size() && !seen[number]) {
          seen[number] = true;
          pending.push_back(bodies[number]);
        }
      }
    }
  }
  return false;
}

// The recipient of a `Transfer`: the second operand of (amount, recipient), the third of
// (amount, source, recipient); none for any other operand count.
inline std::optional<ir::Value> transfer_recipient(const ir::Instr& instr) {
  if (instr.operands.size() == 2) return instr.operands[1];
  if (instr.operands.size() == 3) return instr.operands[2];
  return std::nullopt;
}

// The instructions of all blocks; terminators do not count.
inline std::size_t instruction_count(const ir::IrFunction& function) {
  std::size_t count = 0;
  for (const ir::IrBlock& block : function.blocks) count += block.instrs.size();
  return count;
}

}  // namespace zerlinth::lint
