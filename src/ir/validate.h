#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"

namespace zerlinth::ir {

// Structural check of a module: the entry block exists, operand counts fit their opcodes,
// jumps and branches pass as many arguments as their targets take, and encrypted branches
// name an existing merge block; a map or list operation that names a storage field names
// one of the module's maps or lists. Returns the problems in the order met (empty when well
// formed); never changes the module. Blocks are found by id, so it holds after removals.
std::vector<zerlinth::diag::Diagnostic> validate(const IrModule& module);

}  // namespace zerlinth::ir
