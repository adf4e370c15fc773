#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/u128.h"
#include "support/utf8.h"

namespace zerlinth::lexer {

// The value of a decimal integer literal (digits with underscores anywhere after the first,
// leading zeros allowed), or nothing when it exceeds the unsigned 128-bit range.
std::optional<u128> parse_integer(std::string_view literal);

// Why a hex literal has no value.
enum class HexProblem : std::uint8_t { NoDigits, OddDigitCount };

// The bytes of a hex literal `0x...` (underscores ignored, high nibble first), or the
// reason it has none.
std::variant<std::vector<std::uint8_t>, HexProblem> parse_hex(std::string_view literal);

// The first bad escape of a string literal.
struct BadEscape {
  std::size_t offset = 0;  // of its backslash, from the start of the literal (the opening quote)
  std::string text;        // the escape as shown to the user, e.g. `\q` or `\u{...`
  std::size_t length = 0;  // the bytes its diagnostic covers, before clamping to the literal
};

// The decoded contents of a terminated string literal (quotes included in `literal`):
// \" \\ \n \t and \u{HEX} are replaced, every other character is copied. Bytes that are not
// well-formed UTF-8 become U+FFFD, so the result is always valid UTF-8. Decoding stops at the
// first bad escape, which is returned instead.
std::variant<std::string, BadEscape> parse_text(std::string_view literal);

// The UTF-8 encoding of a Unicode scalar value, appended to `out` (support/utf8.h).
using zerlinth::append_utf8;

}  // namespace zerlinth::lexer
