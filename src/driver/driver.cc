#include "driver/driver.h"

namespace zerlinth::driver {

std::vector<diag::Diagnostic> check_deep(std::string_view text, diag::SourceId source) {
  (void)text;
  (void)source;
  return {};
}

}  // namespace zerlinth::driver
