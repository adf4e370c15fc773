#pragma once

#include <cstddef>
#include <string_view>

namespace zerlinth::cli {

// One character decoded leniently from UTF-8: a byte that does not start a well-formed
// sequence decodes alone, as U+FFFD with `valid` false.
struct DecodedChar {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = true;
};

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The character starting at byte `at` (which must be below `text.size()`).
DecodedChar decode_at(std::string_view text, std::size_t at);

// True for the bytes 0x80-0xBF, which never start a character.
constexpr bool is_continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// UTF-16 code units the character takes: 2 above U+FFFF, else 1.
constexpr std::size_t utf16_units(char32_t code_point) {
  return code_point > 0xFFFF ? 2 : 1;
}

// Terminal columns the character takes: 0 for combining marks and zero-width
// characters, 2 for East Asian wide characters and emoji, else 1.
int display_width(char32_t code_point);

// Appends the UTF-8 encoding of `code_point`.
void append_utf8(std::string& out, char32_t code_point);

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
