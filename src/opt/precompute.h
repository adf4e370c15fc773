#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/function.h"

namespace zerlinth::opt::precompute {

// For a function with `@precompute` annotations: folds constants over the whole function,
// points each annotation whose value became a constant at that constant, and adds warning
// E405 to `warnings` for each one that did not. A function without them is left alone.
// True when folding rewrote a use.
bool run_function(ir::IrFunction& function, std::vector<zerlinth::diag::Diagnostic>& warnings);

}  // namespace zerlinth::opt::precompute
