#pragma once

#include <optional>

#include "ir/function.h"
#include "ir/instr.h"
#include "opt/helpers.h"

namespace zerlinth::opt::constant_fold {

// The constant `instr` computes when every operand is a constant and the result is exact:
// 128-bit integer arithmetic, comparisons, boolean logic and concatenation. Nothing when an
// operation would overflow 128 bits, go below zero, divide by zero or shift by 128 or more
// (the run time then computes and checks it), and for every other opcode. With `folded`,
// each operand is read as that map leaves it.
std::optional<ir::IrConstant> evaluate(const ir::IrFunction& function, const ir::Instr& instr,
                                       const Replacements* folded = nullptr);

// Maps the result of each foldable, non-opaque instruction whose result is used (by an
// instruction, a terminator or a `@precompute` annotation) to a fresh constant and returns
// the map, unapplied; the folded instructions stay in place. Operands are read through the
// folds already made, blocks visited definitions first, so a chain of constant operations of
// any length folds in one run.
Replacements fold(ir::IrFunction& function);

// `fold`; true when a use was rewritten.
bool run_function(ir::IrFunction& function);

}  // namespace zerlinth::opt::constant_fold
