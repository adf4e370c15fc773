/*
 * Merges the findings of the text scan and the IR detectors, scan first and detectors in
 * registration order, and then filters the merged list.
 */
#include "lint/lint.h"

#include <algorithm>

#include "lint/registry.h"
#include "lint/source_scan.h"
#include "lint/suppress.h"

namespace zerlinth::lint {

std::vector<Finding> lint_lowered(std::string_view text, const ir::IrModule* module) {
  std::vector<Finding> findings = scan(text);
  if (module) {
    const DetectorRegistry registry = DetectorRegistry::with_defaults();
    for (const auto& detector : registry.filtered(DetectorSelection{})) {
      std::vector<Finding> found = detector->analyze(*module, text);
      findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
  }

  // Suppression runs last so that it covers both sources, and it still applies when `module` is
  // null.
  auto suppressed = parse_suppressions(text);
  if (!suppressed.empty()) {
    std::erase_if(findings, [&](const Finding& finding) { return suppressed.contains(finding.code); });
  }
  return findings;
}

}  // namespace zerlinth::lint
