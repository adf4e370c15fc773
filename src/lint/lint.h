#pragma once

#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "lint/finding.h"

namespace zerlinth::lint {

// The source scan, then the IR detectors over `module` (the program's own module as lowered
// from `text`, or null when the text does not lower), minus every finding whose code an
// `@allow(...)` marker in the text suppresses. Compiling text first is the driver's
// `lint_source`.
std::vector<Finding> lint_lowered(std::string_view text, const ir::IrModule* module);

}  // namespace zerlinth::lint
