#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zerlinth {

// One character decoded from UTF-8. A well-formed sequence (no overlong forms, surrogates or
// values above U+10FFFF) decodes whole; any other byte decodes alone, as U+FFFD with `valid`
// false. Every stage counts characters this way, so an invalid byte is one character
// everywhere: in the lexer's E001, in the server's positions and in the CLI's columns.
struct DecodedChar {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = true;
};

inline constexpr char32_t kReplacementChar = 0xFFFD;

// A character that does not start with an ASCII byte; `decode_utf8` without its fast path.
DecodedChar decode_utf8_sequence(std::string_view text, std::size_t at);

// The character starting at byte `at`, which must be below `text.size()`.
inline DecodedChar decode_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  return lead < 0x80 ? DecodedChar{lead, 1, true} : decode_utf8_sequence(text, at);
}

// The length of the well-formed sequence starting at byte `at`, or 0 when the bytes there are
// not well-formed UTF-8.
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const DecodedChar c = decode_utf8(text, at);
  return c.valid ? c.length : 0;
}

// True for the bytes 0x80-0xBF, which never start a character.
constexpr bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// UTF-16 code units the character takes: 2 above U+FFFF, else 1.
constexpr std::size_t utf16_units(char32_t code_point) { return code_point > 0xFFFF ? 2 : 1; }

// Appends the UTF-8 encoding of the scalar value `code_point`.
void append_utf8(std::string& out, char32_t code_point);

// `text` with each byte that is not part of a well-formed sequence replaced by U+FFFD, so
// that three invalid bytes become three replacement characters.
std::string valid_utf8(std::string_view text);

}  // namespace zerlinth
