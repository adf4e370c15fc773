#include "lint/lint.h"

#include <algorithm>

#include "lint/source_scan.h"
#include "lint/suppress.h"

namespace zerlinth::lint {

std::vector<Finding> lint_source(std::string_view text, diag::SourceId source) {
  (void)source;  // used by the IR step below
  std::vector<Finding> findings = scan(text);

  // The IR detectors go here, once the driver can lower a text to IR: run
  // `compile_to_ir(text, source)`; when it yields a module, run every registered detector
  // over it in registration order and append its findings. A text that does not lower
  // contributes nothing beyond the source scan.

  auto suppressed = parse_suppressions(text);
  if (!suppressed.empty()) {
    std::erase_if(findings, [&](const Finding& finding) { return suppressed.contains(finding.code); });
  }
  return findings;
}

}  // namespace zerlinth::lint
