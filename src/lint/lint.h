#pragma once

#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "lint/finding.h"

namespace zerlinth::lint {

// The source scan, then the IR detectors over the program's own IR, minus every finding
// whose code an `@allow(...)` marker in the text suppresses.
std::vector<Finding> lint_source(std::string_view text, diag::SourceId source);

// The same over a module already lowered from `text` (what `driver::compile_to_ir` gives, or
// null when the text does not lower): the source scan, the detectors, the suppression.
std::vector<Finding> lint_lowered(std::string_view text, const ir::IrModule* module);

// What the server and `zerlinthc check` report for a text: every diagnostic of the deep
// check and, when none of them is an error, the lint's findings over the module that same
// compile lowered (the text is compiled once).
struct CheckReport {
  std::vector<diag::Diagnostic> diagnostics;
  std::vector<Finding> findings;
};
CheckReport check_and_lint(std::string_view text, diag::SourceId source);

}  // namespace zerlinth::lint
