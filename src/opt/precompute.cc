/*
 * Folds constants for functions that ask for it by annotation and moves those annotations to the
 * folded values. The annotations need their own step, because `apply_replacements` does not touch
 * the values they name.
 */
#include "opt/precompute.h"

#include "opt/constant_fold.h"
#include "opt/diag.h"
#include "opt/helpers.h"

namespace zerlinth::opt::precompute {

bool run_function(ir::IrFunction& function, std::vector<zerlinth::diag::Diagnostic>& warnings) {
  std::vector<ir::IrAnnotation::Precompute*> wanted;
  for (ir::IrAnnotation& annotation : function.annotations) {
    if (auto* precompute = std::get_if<ir::IrAnnotation::Precompute>(&annotation.node)) wanted.push_back(precompute);
  }
  if (wanted.empty()) return false;

  Replacements folded = constant_fold::fold(function);
  const bool changed = apply_replacements(function, folded);
  for (ir::IrAnnotation::Precompute* precompute : wanted) {
    auto replaced = folded.find(precompute->value);
    if (replaced != folded.end()) precompute->value = replaced->second;
    // Also accepts a value that was already constant before this run, so later iterations do not
    // warn about it.
    if (constant_of(function, precompute->value)) continue;
    auto span = function.value_spans.find(precompute->value);
    warnings.push_back(diag::precompute_depends_on_runtime(
        span == function.value_spans.end() ? zerlinth::diag::Span{zerlinth::diag::SourceId{0}, 0, 0} : span->second));
  }
  return changed;
}

}  // namespace zerlinth::opt::precompute
