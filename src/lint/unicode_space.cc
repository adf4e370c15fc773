#include "lint/unicode_space.h"

#include <array>
#include <cstdint>

namespace zerlinth::lint {
namespace {

// The multi-byte encodings of the White_Space characters (U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000); all of them start with a lead
// byte, so a match found from either end starts on a character boundary.
constexpr std::array<std::string_view, 18> kMultiByteSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
};
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_multi_byte_space(std::string_view candidate) {
  if (candidate == kIdeographicSpace) return true;
  for (std::string_view space : kMultiByteSpaces) {
    if (candidate == space) return true;
  }
  return false;
}

// The byte length of the white space character that starts `text`, or 0.
std::size_t space_length_at_start(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.front())) return 1;
  for (std::size_t length : {std::size_t{2}, std::size_t{3}}) {
    if (text.size() >= length && is_multi_byte_space(text.substr(0, length))) return length;
  }
  return 0;
}

// The byte length of the white space character that ends `text`, or 0.
std::size_t space_length_at_end(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.back())) return 1;
  for (std::size_t length : {std::size_t{2}, std::size_t{3}}) {
    if (text.size() >= length && is_multi_byte_space(text.substr(text.size() - length))) return length;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space_start(std::string_view text) {
  while (std::size_t length = space_length_at_start(text)) text.remove_prefix(length);
  return text;
}

std::string_view trim_unicode_space_end(std::string_view text) {
  while (std::size_t length = space_length_at_end(text)) text.remove_suffix(length);
  return text;
}

}  // namespace zerlinth::lint
