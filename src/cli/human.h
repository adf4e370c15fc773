#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/report.h"
#include "support/source_index.h"

namespace zerlinth::cli {

// Whether to wrap parts of the output in ANSI colour codes.
struct Style {
  bool color = false;
};

// Appends `report` as a reader sees it in a terminal:
//
//   error[E102]: unresolved identifier `balanse`
//    --> vault.zl:3:9
//     |
//   3 |     x = balanse + 1
//     |         ^^^^^^^
//     = help: did you mean `balance`?
//
// followed by a blank line. Columns count characters from 1; the carets sit under the
// span's first line however wide its characters and tabs are, and long lines are cut to
// a window around the span.
void render_human(std::string& out, const Report& report, std::string_view path, const SourceIndex& index,
                  Style style);

// The closing line: "2 errors, 1 warning" and a line feed, or nothing for an empty tally.
std::string render_summary(const Tally& tally, Style style);

// The human output's cap: once `limit` errors are shown (0: no cap), every later report is
// held back and only counted, so that a binary file does not print a million errors.
class ErrorLimit {
 public:
  explicit ErrorLimit(std::size_t limit) : limit_(limit) {}

  // Whether a report of `level` is shown.
  bool admit(Level level);

  // The line saying how many reports were held back, or nothing when none was.
  std::string closing(Style style) const;

 private:
  std::size_t limit_;
  std::size_t shown_errors_ = 0;
  Tally held_back_;
};

}  // namespace zerlinth::cli
