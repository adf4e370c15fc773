#pragma once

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

}  // namespace zerlinth::cli
