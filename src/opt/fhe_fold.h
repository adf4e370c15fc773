#pragma once

#include "ir/function.h"

namespace zerlinth::opt::fhe_fold {

// Within each block, replaces a trivial encryption of a constant by an earlier one of an
// equal constant with the same type, domain and opacity. Blocks never share: an encryption
// in one arm of a branch does not stand for one after the join. Opaque encryptions are left
// alone. True when a use was rewritten.
bool run_function(ir::IrFunction& function);

}  // namespace zerlinth::opt::fhe_fold
