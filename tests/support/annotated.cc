/*
 * Strips the markers in one pass, recording each offset as the length of text kept so far:
 * `a[[b]]^` gives `ab`, range 1 to 2 and point 2.
 */
#include "support/annotated.h"

#include <stdexcept>

namespace zerlinth::testing {

Annotated::Annotated(std::string_view marked) {
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const auto here = static_cast<std::uint32_t>(text_.size());
    if (marked.substr(i, 2) == "[[") {
      open.push_back(here);
      ++i;
    } else if (marked.substr(i, 2) == "]]" && !open.empty()) {
      // Ranges are stored as they close, so a nested range comes before the one around it.
      ranges_.push_back(diag::Span{diag::SourceId{0}, open.back(), here});
      open.pop_back();
      ++i;
    } else if (marked[i] == '^') {
      points_.push_back(here);
    } else {
      text_ += marked[i];
    }
  }
  if (!open.empty()) throw std::invalid_argument("unclosed [[ in annotated test source");
}

}  // namespace zerlinth::testing
