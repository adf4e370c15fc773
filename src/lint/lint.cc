#include "lint/lint.h"

namespace zerlinth::lint {

std::vector<Finding> lint_source(std::string_view text, diag::SourceId source) {
  (void)text;
  (void)source;
  return {};
}

}  // namespace zerlinth::lint
