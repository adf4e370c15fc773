/*
 * Decides how characters appear on a terminal: how many columns they take, whether they can be
 * seen, and what replaces those that should not be printed raw. The width and visibility tests
 * look code points up in range tables by binary search. `printable` and `visible` walk the text
 * one decoded character at a time and either copy its bytes or write a substitute.
 */
#include "cli/utf8.h"

#include <algorithm>
#include <array>
#include <string>

namespace zerlinth::cli {
namespace {

// Both ends are inclusive. A table has to be sorted by `first` and free of overlaps, or
// `in_ranges` misses entries.
struct Range {
  char32_t first;
  char32_t last;
};

// Combining marks and zero-width characters that take no column.
constexpr std::array<Range, 18> kZeroWidth = {{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
}};

// East Asian wide and fullwidth ranges, and the emoji blocks terminals draw two wide.
constexpr std::array<Range, 24> kWide = {{
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
}};

// Characters that show as nothing or as a blank: C1 controls, non-ASCII spaces, format
// characters, fillers and variation selectors (ASCII controls are tested apart).
constexpr std::array<Range, 20> kInvisible = {{
    {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
    {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
}};

template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, char32_t code_point) {
  // Finds the first range that starts after the code point; only the one before it can contain it.
  // In `kZeroWidth`, U+0301 and U+0400 both lead back to 0300-036F, which holds the first but ends
  // before the second.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), code_point,
                             [](char32_t cp, const Range& range) { return cp < range.first; });
  return it != ranges.begin() && code_point <= std::prev(it)->last;
}

}  // namespace

int display_width(char32_t code_point) {
  // A shortcut for common text. It skips no wide character, as `kWide` starts higher, at U+1100.
  if (code_point < kZeroWidth.front().first) return 1;
  if (in_ranges(kZeroWidth, code_point)) return 0;
  if (in_ranges(kWide, code_point)) return 2;
  return 1;
}

bool is_invisible(char32_t code_point) {
  return code_point < 0x20 || in_ranges(kInvisible, code_point);
}

std::string code_point_name(char32_t code_point) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string digits;
  // Digits come out lowest first and go in at the front, with zeros up to four: 0xA0 grows as "0",
  // "A0", "0A0", "00A0".
  for (char32_t rest = code_point; rest != 0 || digits.size() < 4; rest >>= 4) {
    digits.insert(digits.begin(), kDigits[rest & 0xF]);
  }
  return "U+" + digits;
}

std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // The loop moves on by `length`, so it needs a length of at least one for malformed bytes too.
    DecodedChar c = decode_utf8(text, at);
    if (!c.valid) {
      append_utf8(out, kReplacementChar);
    } else if (c.code_point != '\t' && c.code_point != '\n' && is_invisible(c.code_point)) {
      out += code_point_name(c.code_point);
    } else {
      out.append(text.substr(at, c.length));
    }
    at += c.length;
  }
  return out;
}

std::string printable(std::string_view text, bool keep_line_feeds) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    DecodedChar c = decode_utf8(text, at);
    // A tab is kept whatever the flag says. A line feed that is not kept falls through to the next
    // branch and becomes U+240A.
    if (c.code_point == '\t' || (c.code_point == '\n' && keep_line_feeds)) {
      out += static_cast<char>(c.code_point);
    } else if (c.code_point < 0x20) {
      // The symbols follow the order of the controls, so escape, 0x1B, becomes U+241B. Delete lies
      // outside that run and has its own branch.
      append_utf8(out, 0x2400 + c.code_point);  // U+2400 SYMBOL FOR NULL and onwards
    } else if (c.code_point == 0x7F) {
      append_utf8(out, 0x2421);  // SYMBOL FOR DELETE
    } else if (!c.valid) {
      append_utf8(out, kReplacementChar);
    } else {
      out.append(text.substr(at, c.length));
    }
    at += c.length;
  }
  return out;
}

}  // namespace zerlinth::cli
