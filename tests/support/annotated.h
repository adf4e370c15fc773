#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"

namespace zerlinth::testing {

// A test source with markers instead of counted columns: `[[` and `]]` enclose a range,
// `^` marks a point. The markers are removed from `text()`; offsets are in bytes.
class Annotated {
 public:
  explicit Annotated(std::string_view marked);

  const std::string& text() const { return text_; }
  // The n-th point marker (default the first).
  std::uint32_t point(std::size_t n = 0) const { return points_.at(n); }
  // The n-th range marker as a span of source 0.
  diag::Span range(std::size_t n = 0) const { return ranges_.at(n); }
  std::size_t range_count() const { return ranges_.size(); }

 private:
  std::string text_;
  std::vector<std::uint32_t> points_;
  std::vector<diag::Span> ranges_;
};

}  // namespace zerlinth::testing
