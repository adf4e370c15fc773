#pragma once

#include "ir/function.h"

namespace zerlinth::opt::sload_coalesce {

// Within each block, replaces a load of a field by the value an earlier load of the same
// field gave, as long as nothing between could have changed storage: a store to the field
// forgets it, and every other write, call or refused opcode forgets all fields. Loads in
// different blocks are never merged. True when a use was rewritten.
bool run_function(ir::IrFunction& function);

}  // namespace zerlinth::opt::sload_coalesce
