#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "evm/config.h"
#include "ir/module.h"

namespace zerlinth::evm {

// The errors code generation reports for `module` as it stands: every operation it cannot give
// its meaning, the ones that depend on their operands included. The compile asks before the
// optimizer runs, so that the optimizer never decides whether a program builds: an unused
// refused operation it removes is refused all the same.
std::vector<zerlinth::diag::Diagnostic> refusals(const ir::IrModule& module, const EvmConfig& config);

// Appends to `reported` each of `earlier` it does not hold yet.
void add_missing(std::vector<zerlinth::diag::Diagnostic>& reported, const std::vector<zerlinth::diag::Diagnostic>& earlier);

}  // namespace zerlinth::evm
