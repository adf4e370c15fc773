#include "lexer/literals.h"

#include <cstring>

#include "lexer/raw.h"
#include "support/hex.h"

namespace zerlinth::lexer {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The contents of a `\u{...}` group: an optional plus sign, then one or more hex digits
// whose value is a Unicode scalar value.
std::optional<std::uint32_t> unicode_scalar(std::string_view contents) {
  if (!contents.empty() && contents.front() == '+') contents.remove_prefix(1);
  if (contents.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : contents) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    // Leading zeros may be as many as they like; only the value is bounded.
    if (value > 0x10FFFF) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

// The character at `content[at]` as shown in a message: the whole UTF-8 sequence, or
// U+FFFD for a byte that does not start one. `length` receives the bytes it covers.
std::string_view shown_character(std::string_view content, std::size_t at, std::size_t& length) {
  length = utf8_sequence_length(content, at);
  if (length == 0) {
    length = 1;
    return kReplacementCharacter;
  }
  return content.substr(at, length);
}

BadEscape bad_escape(std::size_t offset, std::string text, std::size_t length) {
  return BadEscape{offset, std::move(text), length};
}

}  // namespace

std::optional<u128> parse_integer(std::string_view literal) {
  u128 value = 0;
  constexpr u128 kLimitBeforeMultiply = kU128Max / 10;
  for (char c : literal) {
    if (c == '_') continue;
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<unsigned>(c - '0');
    if (value > kLimitBeforeMultiply) return std::nullopt;
    value *= 10;
    if (value > kU128Max - digit) return std::nullopt;
    value += digit;
  }
  return value;
}

std::variant<std::vector<std::uint8_t>, HexProblem> parse_hex(std::string_view literal) {
  if (literal.substr(0, 2) == "0x") literal.remove_prefix(2);
  std::size_t digits = 0;
  for (char c : literal) digits += c != '_';
  if (digits == 0) return HexProblem::NoDigits;
  if (digits % 2 != 0) return HexProblem::OddDigitCount;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits / 2);
  int high = -1;
  for (char c : literal) {
    if (c == '_') continue;
    const int value = hex_digit_value(c);
    if (value < 0) return HexProblem::NoDigits;  // the raw step never produces this
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  return bytes;
}

std::variant<std::string, BadEscape> parse_text(std::string_view literal) {
  // The content lies between the quotes; offsets reported are from the opening quote.
  std::string_view content = literal;
  std::size_t base = 0;
  if (!content.empty() && content.front() == '"') {
    content.remove_prefix(1);
    base = 1;
  }
  if (!content.empty() && content.back() == '"') content.remove_suffix(1);

  std::string out;
  out.reserve(content.size());
  std::size_t at = 0;
  while (at < content.size()) {
    // Copy the run of ordinary ASCII bytes up to the next backslash or non-ASCII byte.
    std::size_t run_end = at;
    while (run_end < content.size() && content[run_end] != '\\' &&
           static_cast<unsigned char>(content[run_end]) < 0x80) {
      ++run_end;
    }
    out.append(content.data() + at, run_end - at);
    at = run_end;
    if (at >= content.size()) break;

    if (content[at] != '\\') {
      const std::size_t length = utf8_sequence_length(content, at);
      if (length == 0) {
        out += kReplacementCharacter;
        ++at;
      } else {
        out.append(content.data() + at, length);
        at += length;
      }
      continue;
    }

    const std::size_t backslash = at;
    if (at + 1 >= content.size()) {
      // Only a hand-built literal can end in a lone backslash; treat it as an unknown escape.
      return bad_escape(base + backslash, "\\", 1);
    }
    const char escaped = content[at + 1];
    switch (escaped) {
      case '"': out += '"'; at += 2; continue;
      case '\\': out += '\\'; at += 2; continue;
      case 'n': out += '\n'; at += 2; continue;
      case 't': out += '\t'; at += 2; continue;
      case 'u': break;
      default: {
        std::size_t length = 0;
        const std::string_view shown = shown_character(content, at + 1, length);
        return bad_escape(base + backslash, "\\" + std::string(shown), 1 + length);
      }
    }

    // `\u`: a brace group must follow.
    if (at + 2 >= content.size()) return bad_escape(base + backslash, "\\u?", 3);
    if (content[at + 2] != '{') {
      std::size_t length = 0;
      const std::string_view shown = shown_character(content, at + 2, length);
      return bad_escape(base + backslash, "\\u" + std::string(shown), 2 + length);
    }
    const std::size_t close = content.find('}', at + 3);
    if (close == std::string_view::npos) return bad_escape(base + backslash, "\\u{...", 6);
    const std::string_view group = content.substr(at + 3, close - (at + 3));
    const std::optional<std::uint32_t> scalar = unicode_scalar(group);
    if (!scalar) {
      std::string shown = "\\u{";
      // A group with malformed UTF-8 inside is shown with U+FFFD in place of the bad bytes.
      for (std::size_t i = 0; i < group.size();) {
        std::size_t length = 0;
        shown += shown_character(group, i, length);
        i += length;
      }
      shown += '}';
      return bad_escape(base + backslash, std::move(shown), close + 1 - backslash);
    }
    append_utf8(out, *scalar);
    at = close + 1;
  }
  return out;
}

}  // namespace zerlinth::lexer
