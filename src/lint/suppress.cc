#include "lint/suppress.h"

#include "lint/unicode_space.h"

namespace zerlinth::lint {
namespace {

constexpr std::string_view kMarker = "@allow(";

// Longer entries are dropped: no rule code comes near this length, and copying every
// entry of a text made of unclosed markers would take time quadratic in its length.
constexpr std::size_t kMaxCodeLength = 32;

// The first position at or after `from` holding `c` (or the text's length), remembered
// between calls because markers are visited left to right and often share a terminator.
class NextOf {
 public:
  NextOf(std::string_view text, char c) : text_(text), c_(c) {}
  std::size_t at_or_after(std::size_t from) {
    if (!known_ || found_ < from) {
      found_ = text_.find(c_, from);
      if (found_ == std::string_view::npos) found_ = text_.size();
      known_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  char c_;
  std::size_t found_ = 0;
  bool known_ = false;
};

}  // namespace

std::set<std::string, std::less<>> parse_suppressions(std::string_view text) {
  std::set<std::string, std::less<>> codes;
  NextOf next_close(text, ')');
  NextOf next_comma(text, ',');
  // The trimmed end for the last entry end seen; entries ending at the same place share a
  // possibly long run of trailing white space, which is walked once.
  std::size_t trimmed_for = std::string_view::npos;
  std::size_t trimmed_end = 0;

  std::size_t search_from = 0;
  while (true) {
    std::size_t marker = text.find(kMarker, search_from);
    if (marker == std::string_view::npos) break;
    std::size_t begin = marker + kMarker.size();
    search_from = begin;

    std::size_t close = next_close.at_or_after(begin);
    std::size_t comma = next_comma.at_or_after(begin);
    std::size_t end = comma < close ? comma : close;
    if (end != trimmed_for) {
      trimmed_for = end;
      trimmed_end = trim_unicode_space_end(text.substr(0, end)).size();
    }
    std::size_t start = text.size() - trim_unicode_space_start(text.substr(begin)).size();
    if (start < trimmed_end && trimmed_end - start <= kMaxCodeLength) {
      codes.emplace(text.substr(start, trimmed_end - start));
    }
  }
  return codes;
}

}  // namespace zerlinth::lint
