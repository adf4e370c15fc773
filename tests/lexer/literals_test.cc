/*
 * Checks how the text of integer, hex and string literals turns into values, and which problem is
 * reported when it cannot. Each parser gets the literal as written in the source, with its prefix
 * or quotes. Integers signal failure by an empty result, while hex and text return either the
 * value or a description of the problem.
 */
#include "lexer/literals.h"

#include <gtest/gtest.h>

namespace zerlinth::lexer {
namespace {

TEST(ParseInteger, ValuesAndOverflow) {
  struct Case { std::string_view literal; std::optional<u128> value; };
  // Underscores are skipped wherever they stand after the first digit, even doubled or at the end.
  // The limit is the value, not the length: 2^128 - 1 fits, one more gives no value, and a long
  // run of zeros before 1 is still 1.
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"1_000", 1000},
      {"12_", 12},
      {"1__2__", 12},
      {"18446744073709551616", u128{1} << 64},
      {"340282366920938463463374607431768211455", kU128Max},
      {"340_282_366_920_938_463_463_374_607_431_768_211_455", kU128Max},
      {"340282366920938463463374607431768211456", std::nullopt},
      {"999999999999999999999999999999999999999", std::nullopt},
      {"0000000000000000000000000000000000000000000000001", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(parse_integer(c.literal), c.value);
  }
}

TEST(ParseHex, BytesAndProblems) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case { std::string_view literal; std::variant<Bytes, HexProblem> result; };
  // Underscores do not count as digits, so `0x_` has none and `0x1_2_3` has three. Digits pair up
  // across them: `0xAbC_d` gives AB and CD.
  const Case cases[] = {
      {"0x", HexProblem::NoDigits},
      {"0x_", HexProblem::NoDigits},
      {"0x123", HexProblem::OddDigitCount},
      {"0x1_2_3", HexProblem::OddDigitCount},
      {"0x00", Bytes{0x00}},
      {"0xff_ff", Bytes{0xFF, 0xFF}},
      {"0xAbC_d", Bytes{0xAB, 0xCD}},
      {"0x0123456789abcdef", Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(parse_hex(c.literal), c.result);
  }
}

TEST(ParseText, DecodesEscapes) {
  struct Case { std::string_view literal; std::string_view decoded; };
  // A code point escape may have a plus sign and more than six digits, as long as the value is in
  // range: 41, +42 and 0000000043 give ABC.
  const Case cases[] = {
      {R"("")", ""},
      {R"("plain text")", "plain text"},
      {R"("a\"b\\c\nd\te")", "a\"b\\c\nd\te"},
      {R"("\u{41}\u{+42}\u{0000000043}")", "ABC"},
      {R"("\u{e9}\u{3B1}\u{1F600}")", "\u00e9\u03b1\U0001F600"},
      {R"("\u{10FFFF}")", "\U0010FFFF"},
      {"\"caf\xC3\xA9\t\"", "caf\xC3\xA9\t"},    // non-ASCII and tabs are copied
      {"\"a\xFF" "b\"", "a\xEF\xBF\xBD" "b"},    // a byte that is not UTF-8 becomes U+FFFD
      {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a cut-off sequence: one U+FFFD per byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    const auto result = parse_text(c.literal);
    // Must hold before std::get, which throws when the result is a BadEscape.
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), c.decoded);
  }
}

TEST(ParseText, ReportsTheFirstBadEscape) {
  struct Case { std::string_view literal; std::size_t offset; std::string_view text; std::size_t length; };
  const Case cases[] = {
      {R"("a\qb")", 2, R"(\q)", 2},
      {R"("\n\r")", 3, R"(\r)", 2},                    // decoding stops at the first bad one
      {R"("\q\z")", 1, R"(\q)", 2},
      {"\"\\\xCE\x94\"", 1, "\\\xCE\x94", 3},          // a non-ASCII escaped character is shown whole
      {R"("\u")", 1, R"(\u?)", 3},
      {R"("\ux")", 1, R"(\ux)", 3},
      {R"("\u{41")", 1, R"(\u{...)", 6},
      {R"("\u{}")", 1, R"(\u{})", 4},
      {R"("\u{+}")", 1, R"(\u{+})", 5},
      {R"("\u{zz}")", 1, R"(\u{zz})", 6},
      {R"("\u{D800}")", 1, R"(\u{D800})", 8},           // a surrogate is no scalar value
      {R"("\u{110000}")", 1, R"(\u{110000})", 10},
      {R"("\u{FFFFFFFFF}")", 1, R"(\u{FFFFFFFFF})", 13},  // too large for 32 bits
      {R"("\u{-41}")", 1, R"(\u{-41})", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    const auto result = parse_text(c.literal);
    ASSERT_TRUE(std::holds_alternative<BadEscape>(result));
    const BadEscape& bad = std::get<BadEscape>(result);
    EXPECT_EQ(bad.offset, c.offset);
    EXPECT_EQ(bad.text, c.text);
    EXPECT_EQ(bad.length, c.length);
  }
}

}  // namespace
}  // namespace zerlinth::lexer
