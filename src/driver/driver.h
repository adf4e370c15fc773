#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "evm/artifact.h"
#include "evm/config.h"
#include "ir/module.h"
#include "opt/options.h"
#include "stdlib/options.h"

namespace zerlinth::driver {

// What `compile` gives: the module that the back end turned into bytecode and the artifact it
// made, both present when the front end and the lowering reported no error (the artifact may
// still carry errors of its own), and every diagnostic in stage order.
struct CompileResult {
  std::optional<ir::IrModule> module;
  std::vector<diag::Diagnostic> diagnostics;
  std::optional<evm::EvmArtifact> artifact;
};

// The whole pipeline over `text`: the front stages stop at the first error; synthesis, the
// optimizer and code generation, once reached, always run to the end.
CompileResult compile(std::string_view text, diag::SourceId source, const evm::EvmConfig& config,
                      const stdlib::StdlibOptions& stdlib_options, const opt::OptimizerOptions& optimizer_options);

// Runs every stage over `text` with the built-in defaults and returns all diagnostics in
// stage order; the compiled artifact is discarded. This is what the server runs on every edit.
std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source);

// `check_deep`, handing the program's own module, as the lowering left it (what
// `compile_to_ir` gives), to `on_lowered` before the back stages rewrite it; not called when
// a front stage reported an error. The server and `check` lint that module instead of
// compiling the text a second time.
std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source,
                                         const std::function<void(const ir::IrModule&)>& on_lowered);

// The front end and the IR lowering only: the program's own module when no stage reported
// an error (its warnings are dropped), otherwise every diagnostic up to the failing stage.
std::variant<ir::IrModule, std::vector<diag::Diagnostic>> compile_to_ir(std::string_view text, diag::SourceId source);

}  // namespace zerlinth::driver
