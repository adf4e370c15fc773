/*
 * Checks how `SourceIndex` turns byte offsets into zero-based lines and columns, counted both in
 * characters and in UTF-16 units. A table covers single edge cases such as snapping, clamping and
 * malformed bytes; a parameterized walk then compares the index with a plain running count over
 * longer texts.
 */
#include "support/source_index.h"

#include <gtest/gtest.h>

#include <string>

namespace zerlinth {
namespace {

TEST(SourceIndex, Positions) {
  struct Case {
    std::string_view name;
    std::string text;
    std::size_t offset;
    Snap snap;
    std::size_t snapped;
    std::uint32_t line, column, utf16_column;
  };
  // `a` is byte 0, the astral character bytes 1 to 4 and `z` byte 5. Offset 3 therefore snaps down
  // to 1 or up to 5, where the column is 2 but the UTF-16 column is 3.
  const std::string astral = "a\xF0\x9F\x98\x80z";  // a, U+1F600, z
  const Case cases[] = {
      {"empty text", "", 0, Snap::Down, 0, 0, 0, 0},
      {"second line", "ab\ncd", 5, Snap::Down, 5, 1, 2, 2},
      {"at the line feed", "ab\ncd", 2, Snap::Down, 2, 0, 2, 2},
      {"just after the line feed", "ab\ncd", 3, Snap::Down, 3, 1, 0, 0},
      {"two-byte character", "a\xC3\xA9\nb", 3, Snap::Down, 3, 0, 2, 2},
      {"astral character takes two UTF-16 units", astral, 5, Snap::Down, 5, 0, 2, 3},
      {"inside a character, down", astral, 3, Snap::Down, 1, 0, 1, 1},
      {"inside a character, up", astral, 3, Snap::Up, 5, 0, 2, 3},
      {"past the end is clamped", "ab\ncd", 99, Snap::Down, 5, 1, 2, 2},
      {"final line feed", "ab\n", 3, Snap::Down, 3, 1, 0, 0},
      {"malformed bytes count one each", "\xFF\xFE\xC3x", 3, Snap::Down, 3, 0, 3, 3},
      {"carriage return belongs to its line", "a\r\nb", 2, Snap::Down, 2, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPosition at = SourceIndex(c.text).position(c.offset, c.snap);
    EXPECT_EQ(at.offset, c.snapped);
    EXPECT_EQ(at.line, c.line);
    EXPECT_EQ(at.column, c.column);
    EXPECT_EQ(at.utf16_column, c.utf16_column);
  }
}

// Long enough to cross many checkpoints, with characters straddling some of them: dense
// multi-byte text, and long ASCII runs broken by the odd multi-byte character.
class SourceIndexWalk : public ::testing::TestWithParam<int> {};

std::string walk_text(int shape) {
  std::string text;
  if (shape == 0) {
    // Each long piece is 11 bytes, five characters and six UTF-16 units, so the three counts drift
    // apart quickly.
    for (int i = 0; i < 300; ++i) text += i % 7 == 0 ? "\n" : "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    return text;
  }
  for (int i = 0; i < 40; ++i) {
    // Run lengths vary, for example 33 at `i` = 9 (333 % 300), so the multi-byte characters land
    // at irregular offsets.
    text += std::string(static_cast<std::size_t>(37 * i % 300), 'a');
    text += i % 3 == 0 ? "\xF0\x9F\x98\x80" : i % 3 == 1 ? "\xC3\xA9\n" : "\n\n";
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SourceIndexWalk, ::testing::Values(0, 1));

TEST_P(SourceIndexWalk, AgreesWithAPlainWalk) {
  const std::string text = walk_text(GetParam());
  SourceIndex index(text);
  std::uint32_t line = 0, column = 0, utf16 = 0;
  // Steps from one character start to the next, so snapping has nothing to move and `p.offset`
  // must equal `at`.
  for (std::size_t at = 0; at < text.size();) {
    TextPosition p = index.position(at);
    ASSERT_EQ(p.offset, at);
    ASSERT_EQ(p.line, line);
    ASSERT_EQ(p.column, column);
    ASSERT_EQ(p.utf16_column, utf16);
    auto byte = static_cast<unsigned char>(text[at]);
    // Reads the length off the lead byte. This holds because 0xFF is the one malformed byte
    // `walk_text` produces; another kind would need its own case here.
    std::size_t length = byte < 0x80 || byte == 0xFF ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (byte == '\n') {
      ++line;
      column = utf16 = 0;
    } else {
      ++column;
      // A four-byte character lies beyond U+FFFF and takes a surrogate pair in UTF-16.
      utf16 += length == 4 ? 2 : 1;
    }
    at += length;
  }
}

}  // namespace
}  // namespace zerlinth
