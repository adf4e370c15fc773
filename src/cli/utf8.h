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

// True for a character a terminal draws as nothing or as blank space though it is not a
// plain space: controls, format characters (a byte-order mark, zero-width and direction
// marks), non-ASCII spaces and variation selectors.
bool is_invisible(char32_t code_point);

// "U+FEFF": the code point in upper-case hex, at least four digits.
std::string code_point_name(char32_t code_point);

// `text` for a message line: like `printable`, but each invisible character other than a
// tab or a line feed is shown as its code point ("unexpected character: U+FEFF").
std::string visible(std::string_view text);

}  // namespace zerlinth::cli
