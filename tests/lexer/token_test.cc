#include "lexer/token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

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
  EXPECT_EQ(static_cast<int>(TokenKind::KwModule), 7);
  EXPECT_EQ(static_cast<int>(TokenKind::LParen), 87);
  EXPECT_EQ(static_cast<int>(TokenKind::Error), 132);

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
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(resolve_keyword(word), kind);
  }
  // Only True, False and Underscore are reserved besides the keyword kinds.
  for (std::size_t index = 0; index < kTokenKindCount; ++index) {
    const auto kind = static_cast<TokenKind>(index);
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

}  // namespace
}  // namespace zerlinth::lexer
