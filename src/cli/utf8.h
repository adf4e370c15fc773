#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace zerlinth::cli {

// Terminal columns the character takes: 0 for combining marks and zero-width
// characters, 2 for East Asian wide characters and emoji, else 1.
int display_width(char32_t code_point);

// `text` made safe for a terminal: malformed UTF-8 becomes U+FFFD and control characters
// become their visible Control Pictures symbols (tab and line feed kept when allowed).
std::string printable(std::string_view text, bool keep_line_feeds = true);

}  // namespace zerlinth::cli
