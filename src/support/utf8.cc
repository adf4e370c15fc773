/*
 * Decodes and encodes UTF-8 one character at a time. The decoder picks length and payload bits
 * from the lead byte, then checks and folds in the continuation bytes; `valid_utf8` runs it over a
 * whole text and re-encodes what fails as the replacement character.
 */
#include "support/utf8.h"

namespace zerlinth {
namespace {

// The bounds test makes a sequence cut off by the end of the text invalid instead of reading past
// it.
bool continuation_in(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

}  // namespace

DecodedChar decode_utf8_sequence(std::string_view text, std::size_t at) {
  // Length 1 even on failure, so that a scanning caller moves on and tries the next byte as a
  // lead.
  const DecodedChar invalid{kReplacementChar, 1, false};
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return DecodedChar{lead, 1, true};

  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return invalid;
  }
  // Only the second byte has a range that depends on the lead; later ones use the full 0x80-0xBF.
  if (!continuation_in(text, at + 1, second_low, second_high)) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    if (i > 1 && !continuation_in(text, at + i, 0x80, 0xBF)) return invalid;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return DecodedChar{code_point, length, true};
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  // A lower estimate: an invalid byte grows to three.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar c = decode_utf8(text, at);
    if (c.valid) {
      out.append(text.substr(at, c.length));
    } else {
      append_utf8(out, kReplacementChar);
    }
    at += c.length;
  }
  return out;
}

}  // namespace zerlinth
