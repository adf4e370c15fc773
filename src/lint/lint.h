#pragma once

#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "lint/finding.h"

namespace zerlinth::lint {

// The source scan, then the IR detectors over the program's own IR, minus every finding
// whose code an `@allow(...)` marker in the text suppresses.
std::vector<Finding> lint_source(std::string_view text, diag::SourceId source);

}  // namespace zerlinth::lint
