#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"

namespace zerlinth::driver {

// Runs every stage over `text` with the built-in defaults and returns all diagnostics in
// stage order; the compiled artifact is discarded. This is what the server runs on every edit.
std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source);

// The front end and the IR lowering only: the program's own module when no stage reported
// an error (its warnings are dropped), otherwise every diagnostic up to the failing stage.
std::variant<ir::IrModule, std::vector<diag::Diagnostic>> compile_to_ir(std::string_view text, diag::SourceId source);

}  // namespace zerlinth::driver
