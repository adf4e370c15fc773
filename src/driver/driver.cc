#include "driver/driver.h"

#include <utility>

#include "lexer/transform.h"

namespace zerlinth::driver {
namespace {

// Appends a stage's diagnostics to the running list; true when the pipeline must stop.
bool append_and_check(std::vector<diag::Diagnostic>& all, std::vector<diag::Diagnostic> stage) {
  for (diag::Diagnostic& d : stage) all.push_back(std::move(d));
  return diag::has_error(all);
}

}  // namespace

std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source) {
  std::vector<diag::Diagnostic> diagnostics;
  auto [tokens, lexical] = lexer::tokenize(text, source);
  if (append_and_check(diagnostics, std::move(lexical))) return diagnostics;
  (void)tokens;
  return diagnostics;
}

}  // namespace zerlinth::driver
