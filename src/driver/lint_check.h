#pragma once

#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "lint/finding.h"

// The lint's entry points over source text. They compile the text first, so they live above
// both the compiler and the lint; they keep the lint's namespace, where callers look for them.
namespace zerlinth::lint {

// The source scan, then the IR detectors over the program's own IR, minus every finding
// whose code an `@allow(...)` marker in the text suppresses.
std::vector<Finding> lint_source(std::string_view text, diag::SourceId source);

// What the server and `zerlinthc check` report for a text: every diagnostic of the deep
// check and, when none of them is an error, the lint's findings over the module that same
// compile lowered (the text is compiled once).
struct CheckReport {
  std::vector<diag::Diagnostic> diagnostics;
  std::vector<Finding> findings;
};
CheckReport check_and_lint(std::string_view text, diag::SourceId source);

}  // namespace zerlinth::lint
