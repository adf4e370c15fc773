#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/function.h"
#include "ir/module.h"
#include "opt/options.h"

namespace zerlinth::opt {

// One pass as the iteration loop runs it: its name, whether it is on, and its work on one
// function (true when it changed the function; warnings go to the list).
struct Pass {
  std::string_view name;
  bool enabled = true;
  std::function<bool(ir::IrFunction&, std::vector<zerlinth::diag::Diagnostic>&)> run;
};

// The six passes in their order, switched as `options` says: "precompute", "constant_fold",
// "fhe_fold", "sload_coalesce", "cse", "dce".
std::vector<Pass> standard_passes(const OptimizerOptions& options);

// Rewrites `module` without changing what any of its functions does: the six passes over
// every function, the whole sequence repeated until an iteration changes nothing. When the
// iteration numbered `max_iterations` - 1 still changed something, or `max_iterations` is 0,
// error E401 is reported and the module is returned as rewritten so far. With every pass
// off the module comes back unchanged. With `validate` on, every pass is followed by the
// structural check, each problem reported as error E403. Warnings E405 of `@precompute`
// come from the last iteration run.
std::pair<ir::IrModule, std::vector<zerlinth::diag::Diagnostic>> optimize(ir::IrModule module,
                                                                          const OptimizerOptions& options);

// `optimize` with the given passes instead of the standard ones (in their order).
std::pair<ir::IrModule, std::vector<zerlinth::diag::Diagnostic>> optimize_with(ir::IrModule module,
                                                                               const std::vector<Pass>& passes,
                                                                               std::uint32_t max_iterations,
                                                                               bool validate);

// When `validate` is on, checks `module` and appends each problem as error E403 naming `pass`.
void maybe_validate(const ir::IrModule& module, std::string_view pass, bool validate,
                    std::vector<zerlinth::diag::Diagnostic>& out);

}  // namespace zerlinth::opt
