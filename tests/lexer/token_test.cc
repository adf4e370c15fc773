/*
 * Checks the token kinds, the keyword table and the Token value type. Kinds are walked by their
 * numeric values, so the tests lean on the keyword kinds being contiguous from KwModule to
 * KwFunction and on kTokenKindCount spanning the list. The Token tests build tokens with different
 * payloads, send them through copy, move and assignment, and compare them with the original after
 * each step.
 */
#include "lexer/token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zerlinth::lexer {
namespace {

TEST(TokenKind, NamesFollowTheKindList) {
  struct Case { TokenKind kind; std::string_view name; };
  const Case cases[] = {
      {TokenKind::Integer, "Integer"},     {TokenKind::Ident, "Ident"},
      {TokenKind::KwModule, "KwModule"},   {TokenKind::KwTextTy, "KwTextTy"},
      {TokenKind::KwFunction, "KwFunction"}, {TokenKind::LParen, "LParen"},
      {TokenKind::Underscore, "Underscore"}, {TokenKind::PlusPlus, "PlusPlus"},
      {TokenKind::Newline, "Newline"},     {TokenKind::Eof, "Eof"},
      {TokenKind::Error, "Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_string(c.kind), c.name);
  }
  // Inserting a kind between KwModule and LParen keeps 7 but turns 87 into 88 and 132 into 133, a
  // shift that the name checks above would not notice.
  EXPECT_EQ(static_cast<int>(TokenKind::KwModule), 7);
  EXPECT_EQ(static_cast<int>(TokenKind::LParen), 87);
  EXPECT_EQ(static_cast<int>(TokenKind::Error), 132);

  // The set drops repeats, so two kinds sharing a name, for instance through a common fallback
  // text, leave it smaller than the count.
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kTokenKindCount; ++i) names.insert(to_string(static_cast<TokenKind>(i)));
  EXPECT_EQ(names.size(), kTokenKindCount) << "every kind has its own name";
}

TEST(Keywords, TableAndKindListAgree) {
  // Every keyword kind has exactly one word, and that word resolves back to it.
  for (auto index = static_cast<std::size_t>(TokenKind::KwModule);
       index <= static_cast<std::size_t>(TokenKind::KwFunction); ++index) {
    const auto kind = static_cast<TokenKind>(index);
    SCOPED_TRACE(to_string(kind));
    EXPECT_TRUE(is_keyword(kind));
    const std::string_view word = keyword_text(kind);
    // An empty word resolves to Ident, so carrying on would only add a second failure with the
    // same cause.
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(resolve_keyword(word), kind);
  }
  // Only True, False and Underscore are reserved besides the keyword kinds.
  for (std::size_t index = 0; index < kTokenKindCount; ++index) {
    const auto kind = static_cast<TokenKind>(index);
    // Nothing is claimed here about the text of these three; ResolveWords checks that their words
    // lead to them.
    if (is_keyword(kind) || kind == TokenKind::True || kind == TokenKind::False || kind == TokenKind::Underscore) {
      continue;
    }
    EXPECT_TRUE(keyword_text(kind).empty()) << to_string(kind);
  }
  std::set<std::string_view> words;
  for (const KeywordEntry& entry : kKeywords) words.insert(entry.word);
  EXPECT_EQ(words.size(), kKeywords.size()) << "no word is listed twice";
}

TEST(Keywords, ResolveWords) {
  struct Case { std::string_view word; TokenKind kind; };
  const Case cases[] = {
      {"true", TokenKind::True},
      {"false", TokenKind::False},
      {"_", TokenKind::Underscore},
      {"text", TokenKind::KwTextTy},
      {"selective_disclosure", TokenKind::KwSelectiveDisclosure},
      {"priority_queue", TokenKind::KwPriorityQueue},
      {"to", TokenKind::KwTo},
      {"True", TokenKind::Ident},  // keywords are lower case only
      {"Action", TokenKind::Ident},
      {"actions", TokenKind::Ident},
      {"__", TokenKind::Ident},
      {"selective_disclosures", TokenKind::Ident},  // longer than any keyword
      {"", TokenKind::Ident},
      {"days", TokenKind::Ident},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(resolve_keyword(c.word), c.kind);
  }
}

// Texts of up to 15 bytes live in the token and longer ones on the heap; either way a copy,
// a move and an assignment keep the payload and leave the source without one.
TEST(Token, PayloadsSurviveCopiesMovesAndAssignments) {
  const diag::Span at{diag::SourceId{0}, 1, 2};
  const std::string fifteen(15, 'a');
  const std::string sixteen = fifteen + "b";
  // The explicit length keeps all three bytes; built from the literal alone, the string would end
  // at the NUL and hold just "x".
  const std::string with_nul("x\0y", 3);
  // The value needs more than 64 bits: a payload cut to its low half would read back as 7.
  const u128 big = (u128{1} << 100) + 7;
  // Elements of an initializer list are const, so each token has already been copied once when it
  // reaches the vector.
  const std::vector<Token> originals = {
      Token::ident("", at),
      Token::ident(fifteen, at),
      Token::text(sixteen, at),
      Token::text(with_nul, at),
      Token::integer(big, at),
      Token::hex_bytes({0xde, 0xad}, at),
      Token::duration(DurationValue{30, DurationUnit::Days}, at),
      Token::plain(TokenKind::Comma, at),
  };
  for (const Token& original : originals) {
    SCOPED_TRACE(::testing::PrintToString(original));
    Token copy = original;
    EXPECT_EQ(copy, original);
    Token moved = std::move(copy);
    EXPECT_EQ(moved, original);
    // Reading the moved-from token is deliberate, because the empty payload is part of what Token
    // promises.
    EXPECT_TRUE(copy.string_value().empty() && copy.bytes_value().empty()) << "a moved-from token keeps no payload";
    // The target starts with a 32-byte text on the heap, so the assignment has to replace a live
    // heap payload and not just fill an empty token.
    Token assigned = Token::text(sixteen + sixteen, at);
    assigned = moved;
    EXPECT_EQ(assigned, original);
    assigned = Token::ident("z", at);
    EXPECT_EQ(moved, original) << "assigning over a copy leaves the source alone";
  }
  // The loop compared tokens only with each other. These lines compare the payloads with the plain
  // values, which an equality that ignored payloads could not satisfy.
  EXPECT_EQ(originals[1].string_value(), fifteen);
  EXPECT_EQ(originals[2].string_value(), sixteen);
  EXPECT_EQ(originals[3].string_value(), with_nul);
  EXPECT_EQ(originals[4].integer_value(), big);
  EXPECT_EQ(originals[5].bytes_value(), (std::vector<std::uint8_t>{0xde, 0xad}));
  EXPECT_EQ(originals[6].duration_value(), (DurationValue{30, DurationUnit::Days}));
  EXPECT_NE(Token::ident(fifteen, at), Token::text(fifteen, at));
  // Both texts are 16 bytes long and differ only in the last one, so comparing kind and length is
  // not enough.
  EXPECT_NE(Token::text(sixteen, at), Token::text(fifteen + "c", at));
  EXPECT_EQ(originals[7].integer_value(), 0u) << "a kind without payload reads as empty";
}

TEST(Token, TakingTheBytesEmptiesTheToken) {
  Token token = Token::hex_bytes({1, 2, 3}, diag::Span{});
  EXPECT_EQ(token.take_bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(token.bytes_value().empty());
  // Taking bytes from a token of another kind gives an empty vector, even though this one carries
  // a text.
  EXPECT_TRUE(Token::ident("x", diag::Span{}).take_bytes().empty());
}

}  // namespace
}  // namespace zerlinth::lexer
