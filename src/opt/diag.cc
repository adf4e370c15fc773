/*
 * Builds the optimizer's three diagnostics, each pairing a fixed code and message with the span
 * its caller passes.
 */
#include "opt/diag.h"

#include <string>

#include "support/fill.h"

namespace zerlinth::opt::diag {

using zerlinth::diag::DiagCode;

Diagnostic not_converged(Span at, std::uint32_t limit) {
  return Diagnostic::error(DiagCode{401},
                           fill("optimizer fixpoint did not converge within {} iterations", {std::to_string(limit)}), at);
}

Diagnostic pass_broke_invariant(Span at, std::string_view pass, std::string_view problem) {
  return Diagnostic::error(DiagCode{403}, fill("pass `{}` broke IR invariant: {}", {pass, problem}), at);
}

// The one builder that yields a warning, since the value can still be computed on each call; its
// text takes no arguments.
Diagnostic precompute_depends_on_runtime(Span at) {
  return Diagnostic::warning(DiagCode{405},
                             "@precompute expression depends on runtime state; fallback to per-call evaluation", at);
}

}  // namespace zerlinth::opt::diag
