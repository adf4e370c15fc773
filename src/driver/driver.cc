#include "driver/driver.h"

#include <iterator>
#include <optional>
#include <utility>

#include "evm/codegen.h"
#include "evm/refusals.h"
#include "lexer/transform.h"
#include "lower/lower.h"
#include "opt/optimize.h"
#include "parser/parser.h"
#include "privacy/analyzer.h"
#include "resolver/resolver.h"
#include "stdlib/synthesize.h"
#include "types/checker.h"

namespace zerlinth::driver {
namespace {

// Appends a stage's diagnostics to the running list; true when the pipeline must stop.
bool append_and_check(std::vector<diag::Diagnostic>& all, std::vector<diag::Diagnostic> stage) {
  for (diag::Diagnostic& d : stage) all.push_back(std::move(d));
  return diag::has_error(all);
}

// The front end's product, present only when every front stage ran without an error.
struct FrontEnd {
  std::optional<privacy::PrivacyCheckedFile> checked;
  std::vector<diag::Diagnostic> diagnostics;
};

// Lexer to privacy analysis, stopping after the first stage whose diagnostics hold an error.
FrontEnd run_front_end(std::string_view text, diag::SourceId source) {
  FrontEnd out;
  auto [tokens, lexical] = lexer::tokenize(text, source);
  if (append_and_check(out.diagnostics, std::move(lexical))) return out;

  auto [file, syntax] = parser::parse(std::move(tokens), source);
  if (append_and_check(out.diagnostics, std::move(syntax)) || !file) return out;

  auto [resolved, names] = resolver::resolve(std::move(*file), source);
  if (append_and_check(out.diagnostics, std::move(names))) return out;
  // No later stage looks names up by scope; freeing the scopes here lowers the compile's peak.
  resolved.scopes = resolver::ScopeArena{};

  types::TypedFile typed = types::typecheck(std::move(resolved));
  std::vector<diag::Diagnostic> type_diagnostics = std::move(typed.diagnostics);
  typed.diagnostics.clear();
  if (append_and_check(out.diagnostics, std::move(type_diagnostics))) return out;

  privacy::PrivacyCheckedFile checked = privacy::analyze_privacy(std::move(typed));
  if (append_and_check(out.diagnostics, checked.own_diagnostics())) return out;
  out.checked = std::move(checked);
  return out;
}

// The front end and the IR lowering: the module, present only when no stage reported an error.
struct Lowered {
  std::optional<ir::IrModule> module;
  std::vector<diag::Diagnostic> diagnostics;
};

Lowered run_to_ir(std::string_view text, diag::SourceId source) {
  FrontEnd front = run_front_end(text, source);
  Lowered out{std::nullopt, std::move(front.diagnostics)};
  if (!front.checked) return out;
  auto [module, lowering] = lower::build_ir(std::move(*front.checked));
  if (append_and_check(out.diagnostics, std::move(lowering))) return out;
  out.module = std::move(module);
  return out;
}

// The back stages over a lowered program; a program that did not lower passes through.
CompileResult run_back_end(Lowered lowered, const evm::EvmConfig& config, const stdlib::StdlibOptions& stdlib_options,
                           const opt::OptimizerOptions& optimizer_options, bool keep_module) {
  CompileResult out{std::move(lowered.module), std::move(lowered.diagnostics), std::nullopt};
  if (!out.module) return out;
  // Each back stage appends its diagnostics and never stops the pipeline.
  auto [synthesized, synthesis] = stdlib::lower_stdlib(std::move(*out.module), stdlib_options);
  append_and_check(out.diagnostics, std::move(synthesis));
  // What the back end cannot build is decided before the optimizer may remove it.
  std::vector<diag::Diagnostic> refused;
  if (optimizer_options.changes_module()) refused = evm::refusals(synthesized, config);
  auto [optimized, optimizer_diagnostics] = opt::optimize(std::move(synthesized), optimizer_options);
  append_and_check(out.diagnostics, std::move(optimizer_diagnostics));
  // Code generation takes the module over; a copy is kept only for a caller that shows it.
  if (keep_module) {
    out.module = optimized;
  } else {
    out.module.reset();
  }
  evm::EvmArtifact artifact = evm::codegen_evm(std::move(optimized), config);
  evm::add_missing(artifact.diagnostics, refused);
  out.diagnostics.insert(out.diagnostics.end(), artifact.diagnostics.begin(), artifact.diagnostics.end());
  out.artifact = std::move(artifact);
  return out;
}

}  // namespace

CompileResult compile(std::string_view text, diag::SourceId source, const evm::EvmConfig& config,
                      const stdlib::StdlibOptions& stdlib_options, const opt::OptimizerOptions& optimizer_options) {
  return run_back_end(run_to_ir(text, source), config, stdlib_options, optimizer_options, true);
}

std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source) {
  return check_deep(text, source, [](const ir::IrModule&) {});
}

std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source,
                                         const std::function<void(const ir::IrModule&)>& on_lowered) {
  Lowered lowered = run_to_ir(text, source);
  if (lowered.module) on_lowered(*lowered.module);
  return run_back_end(std::move(lowered), evm::EvmConfig{}, stdlib::StdlibOptions::deep_check(),
                      opt::OptimizerOptions::deep_check(), false)
      .diagnostics;
}

std::variant<ir::IrModule, std::vector<diag::Diagnostic>> compile_to_ir(std::string_view text, diag::SourceId source) {
  Lowered lowered = run_to_ir(text, source);
  // On success the warnings are dropped: the lint reads only the module.
  if (lowered.module) return std::move(*lowered.module);
  return std::move(lowered.diagnostics);
}

}  // namespace zerlinth::driver
