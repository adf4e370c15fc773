#include "lint/lint.h"

#include <algorithm>
#include <variant>

#include "driver/driver.h"
#include "lint/registry.h"
#include "lint/source_scan.h"
#include "lint/suppress.h"

namespace zerlinth::lint {

std::vector<Finding> lint_source(std::string_view text, diag::SourceId source) {
  // A text that does not lower contributes only its source-scan findings; the compiler's
  // diagnostics are reported by the compile, not here.
  const auto lowered = driver::compile_to_ir(text, source);
  return lint_lowered(text, std::get_if<ir::IrModule>(&lowered));
}

std::vector<Finding> lint_lowered(std::string_view text, const ir::IrModule* module) {
  std::vector<Finding> findings = scan(text);
  if (module) {
    const DetectorRegistry registry = DetectorRegistry::with_defaults();
    for (const auto& detector : registry.filtered(DetectorSelection{})) {
      std::vector<Finding> found = detector->analyze(*module, text);
      findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
  }

  auto suppressed = parse_suppressions(text);
  if (!suppressed.empty()) {
    std::erase_if(findings, [&](const Finding& finding) { return suppressed.contains(finding.code); });
  }
  return findings;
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
