/*
 * Checks tokenize from source text to final tokens and diagnostics. The table tests describe a
 * source with its expected output and hand it to check, which adds the closing Eof and compares
 * both lists whole, so order, spans, payloads and help texts all count. Small builders make the
 * expected values with the shared test source id. The remaining tests cover the punctuation list,
 * random bytes and very large inputs, where they compare selected properties instead of complete
 * tables.
 */
#include "lexer/transform.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zerlinth::lexer {
namespace {

using diag::Diagnostic;
using diag::DiagCode;
using diag::SourceId;
using diag::Span;

// Tokens and diagnostics are checked against source 3 so a lost SourceId shows.
constexpr SourceId kSource{3};

// Offsets are bytes, not characters, with the end exclusive: a two-byte delta at offset 2 has the
// span 2 to 4.
Span at(std::uint32_t start, std::uint32_t end) { return Span{kSource, start, end}; }
Token plain(TokenKind kind, std::uint32_t start, std::uint32_t end) { return Token::plain(kind, at(start, end)); }
Token ident(std::string name, std::uint32_t start, std::uint32_t end) {
  return Token::ident(std::move(name), at(start, end));
}
Token integer(u128 value, std::uint32_t start, std::uint32_t end) { return Token::integer(value, at(start, end)); }
Token duration(std::uint64_t amount, DurationUnit unit, std::uint32_t start, std::uint32_t end) {
  return Token::duration({amount, unit}, at(start, end));
}
Token text(std::string decoded, std::uint32_t start, std::uint32_t end) {
  return Token::text(std::move(decoded), at(start, end));
}
Token hex(std::vector<std::uint8_t> bytes, std::uint32_t start, std::uint32_t end) {
  return Token::hex_bytes(std::move(bytes), at(start, end));
}
Token error(std::uint32_t start, std::uint32_t end) { return plain(TokenKind::Error, start, end); }

// The expected diagnostics spell every text out, independent of the builders.
Diagnostic error_diag(std::uint32_t code, std::string message, std::uint32_t start, std::uint32_t end,
                      std::optional<std::string> help = std::nullopt) {
  Diagnostic d = Diagnostic::error(DiagCode{code}, std::move(message), at(start, end));
  // with_help is called on the moved diagnostic and its result assigned back, so a case that
  // passes no help expects a diagnostic without any.
  if (help) d = std::move(d).with_help(*help);
  return d;
}
const std::string kUnterminatedHelp = "close the string with `\"` on the same line";
const std::string kEscapeHelp = "supported escapes are \\\", \\\\, \\n, \\t, and \\u{XXXX}";

struct Case {
  std::string_view name;
  std::string source;
  std::vector<Token> tokens;  // without the final Eof, which every case checks itself
  std::vector<Diagnostic> diagnostics;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  auto [tokens, diagnostics] = tokenize(c.source, kSource);
  const auto end = static_cast<std::uint32_t>(c.source.size());
  std::vector<Token> expected = c.tokens;
  // Eof is zero-width and sits at the byte length of the source, so "30 days" ends with an Eof
  // from 7 to 7.
  expected.push_back(plain(TokenKind::Eof, end, end));
  EXPECT_EQ(tokens, expected);
  EXPECT_EQ(diagnostics, c.diagnostics);
}

TEST(Tokenize, EmptyTextIsOnlyEof) { check({"empty", "", {}, {}}); }

// An integer and a unit word fuse into one Duration whose span covers both, and only blanks may
// stand between them. A comment or line break keeps them apart, and so does a word in another case
// such as `Days`. Singular and plural mean the same unit whatever the number, so `3 minute` is
// valid. The amount must fit 64 bits: 18446744073709551615 passes, while one more leaves an Error
// over the 20 digits and the unit word as an identifier.
TEST(Tokenize, Durations) {
  const Case cases[] = {
      {"unit after space", "30 days", {duration(30, DurationUnit::Days, 0, 7)}, {}},
      {"unit attached", "30days", {duration(30, DurationUnit::Days, 0, 6)}, {}},
      {"unit after tab", "1\tweek", {duration(1, DurationUnit::Weeks, 0, 6)}, {}},
      {"every unit word",
       "1 second 2 seconds 3 minute 4 minutes 5 hour 6 hours 7 day 8 weeks",
       {duration(1, DurationUnit::Seconds, 0, 8), duration(2, DurationUnit::Seconds, 9, 18),
        duration(3, DurationUnit::Minutes, 19, 27), duration(4, DurationUnit::Minutes, 28, 37),
        duration(5, DurationUnit::Hours, 38, 44), duration(6, DurationUnit::Hours, 45, 52),
        duration(7, DurationUnit::Days, 53, 58), duration(8, DurationUnit::Weeks, 59, 66)},
       {}},
      {"comment between", "30 (* x *) days", {integer(30, 0, 2), ident("days", 11, 15)}, {}},
      {"line break between", "30\ndays", {integer(30, 0, 2), plain(TokenKind::Newline, 2, 3), ident("days", 3, 7)}, {}},
      {"not a unit word", "30 Days 2 dayz", {integer(30, 0, 2), ident("Days", 3, 7), integer(2, 8, 9), ident("dayz", 10, 14)}, {}},
      {"largest amount", "18446744073709551615 weeks",
       {duration(18446744073709551615ull, DurationUnit::Weeks, 0, 26)}, {}},
      {"amount beyond u64", "18446744073709551616 seconds",
       {error(0, 20), ident("seconds", 21, 28)},
       {error_diag(5, "integer literal overflows u128", 0, 20)}},
      {"integer overflow keeps the unit word", "340282366920938463463374607431768211456 days",
       {error(0, 39), ident("days", 40, 44)},
       {error_diag(5, "integer literal overflows u128", 0, 39)}},
  };
  for (const Case& c : cases) check(c);
}

// Underscores are skipped wherever they follow a digit here, even at the end, so `12_` is 12 with
// a span of three bytes. They do not count as hex digits either: `0xAbC_d` has four digits and
// gives the bytes AB and CD. A literal stops at the first character that cannot continue it, and
// the rest is lexed afresh, so `0xg` becomes an Error for `0x` followed by the identifier `g`.
TEST(Tokenize, NumbersAndHex) {
  const Case cases[] = {
      {"underscores", "1_000 12_ 007", {integer(1000, 0, 5), integer(12, 6, 9), integer(7, 10, 13)}, {}},
      {"u128 max", "340282366920938463463374607431768211455", {integer(kU128Max, 0, 39)}, {}},
      {"u128 overflow", "340282366920938463463374607431768211456", {error(0, 39)},
       {error_diag(5, "integer literal overflows u128", 0, 39)}},
      {"bare 0x", "0x", {error(0, 2)},
       {error_diag(7, "empty hex literal", 0, 2, "hex literals need at least two digits, e.g. `0x00`")}},
      {"0x then a non-hex letter", "0xg", {error(0, 2), ident("g", 2, 3)},
       {error_diag(7, "empty hex literal", 0, 2, "hex literals need at least two digits, e.g. `0x00`")}},
      {"odd digits", "0x123", {error(0, 5)}, {error_diag(6, "hex literal must have an even digit count", 0, 5)}},
      {"mixed case with underscore", "0xAbC_d", {hex({0xAB, 0xCD}, 0, 7)}, {}},
      {"upper-case X is not hex", "0X1f", {integer(0, 0, 1), ident("X1f", 1, 4)}, {}},
      {"digits then letters", "1_0abc", {integer(10, 0, 3), ident("abc", 3, 6)}, {}},
  };
  for (const Case& c : cases) check(c);
}

// Punctuation takes the longest known spelling at each position. There is no `<<=`, so that text
// splits into `<<` and `=`, and three dots become `..` and `.`. In `(*)` the opening uses up the
// star, which leaves a bare parenthesis that cannot close the comment.
TEST(Tokenize, IdentifiersKeywordsAndPunctuation) {
  const Case cases[] = {
      {"keywords and reserved words", "action _ true __ text",
       {plain(TokenKind::KwAction, 0, 6), plain(TokenKind::Underscore, 7, 8), plain(TokenKind::True, 9, 13),
        ident("__", 14, 16), plain(TokenKind::KwTextTy, 17, 21)},
       {}},
      {"longest match", "<<= ... ->=>::",
       {plain(TokenKind::ShiftLeft, 0, 2), plain(TokenKind::Eq, 2, 3), plain(TokenKind::DotDot, 4, 6),
        plain(TokenKind::Dot, 6, 7), plain(TokenKind::Arrow, 8, 10), plain(TokenKind::FatArrow, 10, 12),
        plain(TokenKind::ColonColon, 12, 14)},
       {}},
      {"a lone closing comment is punctuation", "*)", {plain(TokenKind::Star, 0, 1), plain(TokenKind::RParen, 1, 2)}, {}},
      {"(*) opens a comment that never closes", "(*)", {},
       {error_diag(9, "unterminated `(* ... *)` comment", 0, 3)}},
  };
  for (const Case& c : cases) check(c);
}

// The source spells the punctuation kinds in the exact order of TokenKind, from LParen to
// PlusPlus. A kind added to that range needs its spelling at the same place in the text, or the
// two lists drift apart from there on. The blanks matter too: without them neighbours such as `.`
// and `..` would merge or split differently.
TEST(Tokenize, EveryPunctuationKind) {
  const std::string source =
      "( ) [ ] { } , ; : :: . .. -> => @ _ + - * / % += -= *= /= %= = == != < <= > >= && || ! & | ^ ~ << >> ++";
  auto [tokens, diagnostics] = tokenize(source, kSource);
  EXPECT_TRUE(diagnostics.empty());
  std::vector<TokenKind> kinds;
  // Only kinds are collected, so this test says nothing about spans.
  for (const Token& token : tokens) kinds.push_back(token.kind);
  std::vector<TokenKind> expected;
  // The expected list comes from the numeric range itself, so a new kind inside it makes the test
  // fail until the source text covers it.
  for (auto index = static_cast<std::size_t>(TokenKind::LParen); index <= static_cast<std::size_t>(TokenKind::PlusPlus);
       ++index) {
    expected.push_back(static_cast<TokenKind>(index));
  }
  expected.push_back(TokenKind::Eof);
  EXPECT_EQ(kinds, expected);
}

TEST(Tokenize, CommentsAndLineBreaks) {
  const Case cases[] = {
      {"line comment right after a word", "a--b", {ident("a", 0, 1)}, {}},
      {"minus minus with spaces", "a - -b",
       {ident("a", 0, 1), plain(TokenKind::Minus, 2, 3), plain(TokenKind::Minus, 4, 5), ident("b", 5, 6)}, {}},
      {"nested block comment", "(* a (* b *) c *) x", {ident("x", 18, 19)}, {}},
      {"quote inside a block comment", "(* \" *) x", {ident("x", 8, 9)}, {}},
      {"comment ends inside what looks like a string", "(* \"*)\" *) x",
       {error(6, 12)},
       {error_diag(2, "unterminated string literal", 6, 12, kUnterminatedHelp)}},
      {"unclosed block comment swallows the rest", "x (* open (* inner *) \n y", {ident("x", 0, 1)},
       {error_diag(9, "unterminated `(* ... *)` comment", 2, 25)}},
      {"C-style line comment", "// note\nx", {error(0, 7), plain(TokenKind::Newline, 7, 8), ident("x", 8, 9)},
       {error_diag(3, "C-style single-line comments are reserved; use `--` for line comments in Zerlinth", 0, 7,
                   "replace `//` with `--`")}},
      {"C-style block comment", "/* a\n b */x", {error(0, 10), ident("x", 10, 11)},
       {error_diag(4, "C-style multi-line comments are reserved; use `(* ... *)` in Zerlinth", 0, 10,
                   "replace `/* ... */` with `(* ... *)`")}},
      {"unclosed C-style block comment", "x /* a", {ident("x", 0, 1), error(2, 6)},
       {error_diag(4, "C-style multi-line comments are reserved; use `(* ... *)` in Zerlinth", 2, 6,
                   "replace `/* ... */` with `(* ... *)`")}},
      {"CR LF is one line break", "a\r\nb", {ident("a", 0, 1), plain(TokenKind::Newline, 1, 3), ident("b", 3, 4)}, {}},
      {"bare CR leaves no token", "a\rb", {ident("a", 0, 1), ident("b", 2, 3)},
       {error_diag(8, "bare CR not permitted; use LF or CR LF", 1, 2)}},
      {"line comment stops before a CR", "a -- c\r\nb",
       {ident("a", 0, 1), plain(TokenKind::Newline, 6, 8), ident("b", 8, 9)}, {}},
      {"runs of breaks collapse across comments", "a\n-- c\n  (* d *)\n\nb",
       {ident("a", 0, 1), plain(TokenKind::Newline, 1, 2), ident("b", 18, 19)}, {}},
      {"leading break is kept", "\n\nx", {plain(TokenKind::Newline, 0, 1), ident("x", 2, 3)}, {}},
      {"break after an error token", "?\n\n",
       {error(0, 1), plain(TokenKind::Newline, 1, 2)},
       {error_diag(1, "unexpected character: ?", 0, 1)}},
      {"tab is skipped, form feed is not", "a\tb\fc",
       {ident("a", 0, 1), ident("b", 2, 3), error(3, 4), ident("c", 4, 5)},
       {error_diag(1, "unexpected character: \f", 3, 4)}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Tokenize, Strings) {
  const Case cases[] = {
      {"escapes decoded", R"(x = "a\n\u{1F600}")",
       {ident("x", 0, 1), plain(TokenKind::Eq, 2, 3), text("a\n\U0001F600", 4, 18)}, {}},
      {"bad escape", R"("a\qb")", {error(0, 6)},
       {error_diag(10, "invalid escape sequence in string literal: `\\q`", 2, 4, kEscapeHelp)}},
      {"\\u at the end of the literal", R"("\u")", {error(0, 4)},
       {error_diag(10, "invalid escape sequence in string literal: `\\u?`", 1, 4, kEscapeHelp)}},
      {"open brace group is clamped to the literal", R"("\u{4")", {error(0, 6)},
       {error_diag(10, "invalid escape sequence in string literal: `\\u{...`", 1, 6, kEscapeHelp)}},
      // The six bytes of `\u{...` end inside the second e-acute.
      {"escape span may end inside a character", "\"\\u{\xC3\xA9\xC3\xA9\xC3\xA9\"", {error(0, 11)},
       {error_diag(10, "invalid escape sequence in string literal: `\\u{...`", 1, 7, kEscapeHelp)}},
      {"unterminated at a line break", "\"abc\nx", {error(0, 4), plain(TokenKind::Newline, 4, 5), ident("x", 5, 6)},
       {error_diag(2, "unterminated string literal", 0, 4, kUnterminatedHelp)}},
      {"unterminated at the end", "\"abc\\\"", {error(0, 6)},
       {error_diag(2, "unterminated string literal", 0, 6, kUnterminatedHelp)}},
      // A backslash before a line feed cannot continue the string, so it stands alone.
      {"backslash before a line feed", "\"ab\\\ncd\"",
       {error(0, 3), error(3, 4), plain(TokenKind::Newline, 4, 5), ident("cd", 5, 7), error(7, 8)},
       {error_diag(2, "unterminated string literal", 0, 3, kUnterminatedHelp),
        error_diag(1, "unexpected character: \\", 3, 4),
        error_diag(2, "unterminated string literal", 7, 8, kUnterminatedHelp)}},
      {"escaped CR continues the string", "\"a\\\rb\"", {error(0, 6)},
       {error_diag(10, "invalid escape sequence in string literal: `\\\r`", 2, 4, kEscapeHelp)}},
  };
  for (const Case& c : cases) check(c);
}

// A well-formed character that starts no token is reported once, with its own bytes in the
// message, and a byte-order mark gets no exception. Bytes that form no character are reported one
// at a time as `\xHH`, so the cut-off E2 82 gives two errors. Inside a string each bad byte
// becomes U+FFFD without a diagnostic, and inside a comment it is skipped. The NUL case passes
// explicit lengths, 23 being the 22 bytes of the message prefix plus the NUL.
TEST(Tokenize, UnexpectedCharactersAndBadBytes) {
  const Case cases[] = {
      {"Greek capital delta", "a \xCE\x94 b", {ident("a", 0, 1), error(2, 4), ident("b", 5, 6)},
       {error_diag(1, "unexpected character: \xCE\x94", 2, 4)}},
      {"byte-order mark", "\xEF\xBB\xBFx", {error(0, 3), ident("x", 3, 4)},
       {error_diag(1, "unexpected character: \xEF\xBB\xBF", 0, 3)}},
      {"reserved ASCII characters", "#$`'", {error(0, 1), error(1, 2), error(2, 3), error(3, 4)},
       {error_diag(1, "unexpected character: #", 0, 1), error_diag(1, "unexpected character: $", 1, 2),
        error_diag(1, "unexpected character: `", 2, 3), error_diag(1, "unexpected character: '", 3, 4)}},
      {"NUL byte", std::string("a\0b", 3), {ident("a", 0, 1), error(1, 2), ident("b", 2, 3)},
       {error_diag(1, std::string("unexpected character: \0", 23), 1, 2)}},
      {"invalid byte shown escaped", "\xFF", {error(0, 1)}, {error_diag(1, "unexpected character: \\xFF", 0, 1)}},
      {"cut-off sequence is one error per byte", "\xE2\x82", {error(0, 1), error(1, 2)},
       {error_diag(1, "unexpected character: \\xE2", 0, 1), error_diag(1, "unexpected character: \\x82", 1, 2)}},
      {"encoded surrogate is not a character", "\xED\xA0\x80", {error(0, 1), error(1, 2), error(2, 3)},
       {error_diag(1, "unexpected character: \\xED", 0, 1), error_diag(1, "unexpected character: \\xA0", 1, 2),
        error_diag(1, "unexpected character: \\x80", 2, 3)}},
      {"invalid bytes inside a string become U+FFFD", "\"a\xFF\"", {text("a\xEF\xBF\xBD", 0, 4)}, {}},
      {"invalid bytes inside a comment are ignored", "-- \xFF\xFE\nx (* \xC0 *)",
       {plain(TokenKind::Newline, 5, 6), ident("x", 6, 7)}, {}},
  };
  for (const Case& c : cases) check(c);
}

// Random bytes drawn mostly from the lexer's interesting characters: the stream must always
// cover the text in order, end in one Eof, and never lose a diagnostic for an Error token.
TEST(Tokenize, ArbitraryInputStaysWellFormed) {
  const std::string alphabet = "ab_09x \t\n\r\"\\(*)-/{}u+<=.#\xCE\x94\xFF\x80";
  // The constant seed makes every run test the same inputs. Taking remainders of the generator's
  // output directly also avoids the standard distributions, whose results may differ between
  // libraries.
  std::mt19937 random(20261215);
  for (int round = 0; round < 2000; ++round) {
    std::string source;
    const std::size_t length = random() % 64;
    for (std::size_t i = 0; i < length; ++i) {
      // About one byte in eight is drawn from the full range 0 to 255; the rest come from the
      // alphabet, where multi-byte characters are picked byte by byte and so often arrive broken.
      source += random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    SCOPED_TRACE(::testing::Message() << "source: " << ::testing::PrintToString(source));
    auto [tokens, diagnostics] = tokenize(source, kSource);
    // Calling back() on an empty vector is undefined, so this check has to end the test.
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), plain(TokenKind::Eof, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(length)));
    std::size_t errors = 0;
    std::uint32_t previous_end = 0;
    // The bound leaves out the last token, the Eof checked above; it is empty and would fail the
    // non-empty span check below.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      const Token& token = tokens[i];
      EXPECT_NE(token.kind, TokenKind::Eof);
      // Gaps between tokens are allowed, since blanks and comments leave none; overlaps and steps
      // backwards are not.
      EXPECT_LE(previous_end, token.span.start);
      EXPECT_LT(token.span.start, token.span.end);
      EXPECT_LE(token.span.end, length);
      EXPECT_EQ(token.span.source, kSource);
      previous_end = token.span.end;
      errors += token.kind == TokenKind::Error;
    }
    // There can be more diagnostics than Error tokens, because a bare carriage return and an
    // unclosed block comment are reported without one.
    EXPECT_GE(diagnostics.size(), errors);
    for (const Diagnostic& d : diagnostics) {
      EXPECT_LE(d.span.start, d.span.end);
      EXPECT_LE(d.span.end, length);
    }
  }
}

TEST(Tokenize, DeepAndLongInputs) {
  // A hundred thousand nested openings: no recursion, one diagnostic, only Eof.
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "(*";
  auto [nested_tokens, nested_diagnostics] = tokenize(nested, kSource);
  EXPECT_EQ(nested_tokens.size(), 1u);
  // The count is asserted before the first element is read, because indexing an empty vector is
  // undefined.
  ASSERT_EQ(nested_diagnostics.size(), 1u);
  EXPECT_EQ(nested_diagnostics[0].code, DiagCode{9});

  // Closing them all again leaves only what follows.
  for (int i = 0; i < 100000; ++i) nested += "*)";
  // The 200,000 bytes of openings and 200,000 of closings bring the depth back to zero, so `x` at
  // offset 400,000 is ordinary text again.
  nested += "x";
  auto [closed_tokens, closed_diagnostics] = tokenize(nested, kSource);
  EXPECT_TRUE(closed_diagnostics.empty());
  ASSERT_EQ(closed_tokens.size(), 2u);
  EXPECT_EQ(closed_tokens[0].string_value(), "x");

  // One identifier of 1,048,576 bytes must come back whole, as a single token before Eof.
  const std::string long_word(1 << 20, 'w');
  auto [word_tokens, word_diagnostics] = tokenize(long_word, kSource);
  ASSERT_EQ(word_tokens.size(), 2u);
  EXPECT_EQ(word_tokens[0].string_value().size(), long_word.size());
}

}  // namespace
}  // namespace zerlinth::lexer
