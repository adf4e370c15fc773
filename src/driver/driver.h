#pragma once

#include <string_view>
#include <vector>

#include "diag/diagnostic.h"

namespace zerlinth::driver {

// Runs every stage over `text` with the built-in defaults and returns all diagnostics in
// stage order; the compiled artifact is discarded. This is what the server runs on every edit.
std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source);

}  // namespace zerlinth::driver
