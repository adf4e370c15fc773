#include "driver/lint_check.h"

#include <variant>

#include "driver/driver.h"
#include "lint/lint.h"

namespace zerlinth::lint {

std::vector<Finding> lint_source(std::string_view text, diag::SourceId source) {
  // A text that does not lower contributes only its source-scan findings; the compiler's
  // diagnostics are reported by the compile, not here.
  const auto lowered = driver::compile_to_ir(text, source);
  return lint_lowered(text, std::get_if<ir::IrModule>(&lowered));
}

CheckReport check_and_lint(std::string_view text, diag::SourceId source) {
  CheckReport report;
  report.diagnostics = driver::check_deep(
      text, source, [&](const ir::IrModule& module) { report.findings = lint_lowered(text, &module); });
  // A back stage may still report an error after the lint ran; then the findings do not count.
  if (diag::has_error(report.diagnostics)) report.findings.clear();
  return report;
}

}  // namespace zerlinth::lint
