#pragma once

#include <cstdint>
#include <string_view>

#include "diag/diagnostic.h"

// Every diagnostic the optimizer can report, one builder per kind.
namespace zerlinth::opt::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E401: the last allowed iteration still changed the module; `limit` is the iteration limit.
Diagnostic not_converged(Span at, std::uint32_t limit);
// E403: with validation on, `pass` left the module failing a structural check whose message is `problem`.
Diagnostic pass_broke_invariant(Span at, std::string_view pass, std::string_view problem);
// E405 (warning): a `@precompute` value that folding could not turn into a constant.
Diagnostic precompute_depends_on_runtime(Span at);

}  // namespace zerlinth::opt::diag
