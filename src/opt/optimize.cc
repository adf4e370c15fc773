/*
 * Runs the enabled passes in order over all functions and repeats the sequence until a full round
 * changes nothing or the limit is reached. The passes communicate only through the module: each
 * works on what the one before it left. Their return values drive the loop, so a pass that reports
 * a change without making one would prevent convergence. Structural problems are collected as they
 * appear, but warnings only from the last round.
 */
#include "opt/optimize.h"

#include <algorithm>

#include "ir/validate.h"
#include "opt/constant_fold.h"
#include "opt/cse.h"
#include "opt/dce.h"
#include "opt/diag.h"
#include "opt/fhe_fold.h"
#include "opt/precompute.h"
#include "opt/sload_coalesce.h"

namespace zerlinth::opt {
namespace {

using zerlinth::diag::Diagnostic;

// A pass that reports nothing, from its per-function entry point.
std::function<bool(ir::IrFunction&, std::vector<Diagnostic>&)> silent(bool (*run)(ir::IrFunction&)) {
  return [run](ir::IrFunction& function, std::vector<Diagnostic>&) { return run(function); };
}

// Where a module-wide problem is reported: the first function, or the start of the source.
zerlinth::diag::Span module_span(const ir::IrModule& module) {
  // An empty module has no function to point at, so the span is empty at offset 0 of its source.
  if (!module.functions.empty()) return module.functions.front().span;
  return zerlinth::diag::Span{module.source, 0, 0};
}

}  // namespace

std::vector<Pass> standard_passes(const OptimizerOptions& options) {
  // `dce` comes last because the merging passes only redirect uses and leave the duplicates behind
  // as unused results.
  return {
      {"precompute", options.precompute, precompute::run_function},
      {"constant_fold", options.constant_fold, silent(constant_fold::run_function)},
      {"fhe_fold", options.fhe_fold, silent(fhe_fold::run_function)},
      {"sload_coalesce", options.sload_coalesce, silent(sload_coalesce::run_function)},
      {"cse", options.cse, silent(cse::run_function)},
      {"dce", options.dce, silent(dce::run_function)},
  };
}

std::pair<ir::IrModule, std::vector<Diagnostic>> optimize(ir::IrModule module, const OptimizerOptions& options) {
  return optimize_with(std::move(module), standard_passes(options), options.max_iterations, options.validate);
}

std::pair<ir::IrModule, std::vector<Diagnostic>> optimize_with(ir::IrModule module, const std::vector<Pass>& passes,
                                                               std::uint32_t max_iterations, bool validate) {
  std::vector<Diagnostic> out;
  // Returns before the limit is looked at, so with all passes off even a limit of 0 gives no E401.
  if (std::none_of(passes.begin(), passes.end(), [](const Pass& pass) { return pass.enabled; })) {
    return {std::move(module), std::move(out)};
  }
  // Precompute warnings repeat in every iteration; only those of the last one run are kept,
  // when folding has gone as far as it will.
  std::vector<Diagnostic> warnings;
  bool converged = false;
  for (std::uint32_t iteration = 0; iteration < max_iterations; ++iteration) {
    warnings.clear();
    bool changed = false;
    for (const Pass& pass : passes) {
      if (!pass.enabled) continue;
      for (ir::IrFunction& function : module.functions) changed |= pass.run(function, warnings);
      maybe_validate(module, pass.name, validate, out);
    }
    // Convergence takes a quiet round: if round 0 changes something and round 1 does not, two
    // rounds run. With a limit of 1, a change in round 0 already ends in E401.
    if (!changed) {
      converged = true;
      break;
    }
  }
  for (Diagnostic& warning : warnings) out.push_back(std::move(warning));
  if (!converged) out.push_back(diag::not_converged(module_span(module), max_iterations));
  return {std::move(module), std::move(out)};
}

void maybe_validate(const ir::IrModule& module, std::string_view pass, bool validate, std::vector<Diagnostic>& out) {
  if (!validate) return;
  for (const Diagnostic& problem : ir::validate(module)) {
    out.push_back(diag::pass_broke_invariant(problem.span, pass, problem.message));
  }
}

}  // namespace zerlinth::opt
