/*
 * Checks the raw lexing step on its own: how it cuts text into kinds with byte ranges, and how it
 * measures one UTF-8 sequence. The expected ranges are half-open byte offsets counted by hand, so
 * an edit to the sample text shifts every range after it.
 */
#include "lexer/raw.h"

#include <gtest/gtest.h>

namespace zerlinth::lexer {
namespace {

// The raw step keeps comments and blank-free ranges; the transform decides what they mean.
TEST(RawTokens, KeepsCommentsWithTheirRanges) {
  const std::string_view text = "a -- c\r\n(* x (* y *) *)\t/* z */ \"s\\\"\" \r";
  struct Expected { RawKind kind; std::uint32_t start, end; };
  const Expected expected[] = {
      {RawKind::Identifier, 0, 1},   {RawKind::LineComment, 2, 6}, {RawKind::LineBreak, 6, 8},
      {RawKind::BlockComment, 8, 23}, {RawKind::Error, 24, 31},    {RawKind::String, 32, 37},
      {RawKind::Error, 38, 39},
  };
  const std::vector<RawToken> tokens = raw_tokens(text);
  // The loop indexes the expected array with the token index, so a count mismatch has to stop the
  // test before it reads past the end.
  ASSERT_EQ(tokens.size(), std::size(expected));
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tokens[i].kind, expected[i].kind);
    EXPECT_EQ(tokens[i].start, expected[i].start);
    EXPECT_EQ(tokens[i].end, expected[i].end);
  }
  EXPECT_EQ(tokens[4].error, RawLexError::CStyleBlockComment);
  EXPECT_EQ(tokens[6].error, RawLexError::BareCarriageReturn);
}

TEST(Utf8SequenceLength, AcceptsOnlyWellFormedSequences) {
  struct Case { std::string_view bytes; std::size_t length; };
  // A length of 0 means malformed. For example, F4 90 80 80 would decode to 0x110000, one past the
  // last code point, and ED A0 80 to U+D800.
  const Case cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xC0\xAF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xED\xA0\x80", 0},      // surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\x80", 0},              // stray continuation byte
      {"\xE2\x82", 0},          // cut off by the end of the text
      {"\xF5\x80\x80\x80", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(utf8_sequence_length(c.bytes, 0), c.length);
  }
}

}  // namespace
}  // namespace zerlinth::lexer
