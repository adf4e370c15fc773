/*
 * Pins the parser at file level: imports, external contracts, the construct header, and what
 * happens when the text or the token list stops early. Most tests parse source text and compare
 * the printed tree or the described diagnostics. The last two hand `parse` token lists built by
 * hand, to reach states where no Eof token follows. Whether a file comes back is checked apart
 * from the diagnostics, since a source can yield both.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "support/annotated.h"

namespace zerlinth::parser {
namespace {

using lexer::Token;
using lexer::TokenKind;
using testing::described;
using testing::parse_text;

using Lines = std::vector<std::string>;

// Spans are half-open byte offsets: `at(0, 5)` covers the five letters of `token`. The source id
// matches the one the token tests pass to `parse`.
Span at(std::uint32_t start, std::uint32_t end) { return Span{diag::SourceId{0}, start, end}; }

// Blank lines before the imports and between functions are skipped. A parameter may be a type
// alone or a type and a name, and the words `event` and `module` are accepted as names here, which
// does not hold for all reserved words.
TEST(File, ImportsExternalsAndHeader) {
  const auto parsed = parse_text(
      "\n\nimport std.math as m\nimport tokens\n"
      "external contract Oracle {\n"
      "  function price(address asset) view returns amount\n"
      "\n"
      "  function record(amount, bool)\n"
      "  function event(address from, amount module)\n"
      "}\n"
      "sealed vault Safe anchored_on [\"ethereum\", \"base\"] upgradeable_by guardians {\n}\n");
  EXPECT_TRUE(parsed.diags.empty()) << ::testing::PrintToString(described(parsed.diags));
  // Fatal, because the next check dereferences the file.
  ASSERT_TRUE(parsed.file);
  EXPECT_EQ(print_tree(*parsed.file),
            "(file\n"
            "  (import std.math as m)\n"
            "  (import tokens)\n"
            "  (external Oracle\n"
            "    (function price (params (address asset)) view (returns amount))\n"
            "    (function record (params (amount) (bool)))\n"
            "    (function event (params (address from) (amount module))))\n"
            "  (vault Safe (modifier sealed) (anchored_on \"ethereum\" \"base\") (upgradeable_by guardians)))\n");
}

// An empty `anchored_on []` is not the same as leaving the clause out: the optional is set and its
// chain list is empty. Code that asks whether the clause was written must test the optional, not
// the list.
TEST(File, ClauseShapes) {
  const auto parsed = parse_text("ballot B anchored_on [] {}");
  ASSERT_TRUE(parsed.file);
  EXPECT_TRUE(parsed.diags.empty());
  const TopLevel& top = parsed.file->top_level;
  EXPECT_FALSE(top.modifier.has_value());
  EXPECT_EQ(top.kind, ConstructKind::Ballot);
  ASSERT_TRUE(top.anchored_on.has_value());
  EXPECT_TRUE(top.anchored_on->chains.empty());
  EXPECT_TRUE(top.decls.empty());
  EXPECT_FALSE(top.upgradeable_by.has_value());
}

TEST(File, Errors) {
  struct Case {
    std::string_view name, source;
    // False where the construct itself could not be completed, as with a missing name or closing
    // brace. True where recovery could drop or skip the bad part and still finish the construct.
    bool has_file;
    Lines diags;
  };
  // Leftover tokens after the construct are reported once, at the first of them, and the file is
  // kept. An external contract that runs out gives two diagnostics, one for its body and one
  // because no construct follows.
  const Case cases[] = {
      {"empty text", "", false, {"E028 expected a top-level construct keyword (record, token, ...), got end of file"}},
      {"import after external", "external contract C { }\nimport a\ntoken T { }", false,
       {"E028 expected a top-level construct keyword (record, token, ...), got `import`"}},
      {"missing closing brace", "token T {\n a: amount\n", false, {"E020 expected `}`, got end of file"}},
      {"tokens after the construct", "token T { }\nx y\nz", true, {"E020 expected end of file, got identifier `x`"}},
      {"bad chain name", "token T anchored_on [eth] { }", false,
       {"E020 expected a text literal (chain name), got identifier `eth`"}},
      {"bad upgradeable principal", "token T upgradeable_by { }", false, {"E020 expected an expression, got `{`"}},
      {"construct name", "token { }", false, {"E020 expected construct name, got `{`"}},
      {"broken import is dropped", "import a.\nimport b\ntoken T { }", true,
       {"E020 expected import path segment after `.`, got newline"}},
      {"nft is no function name", "external contract C {\n function nft()\n function ok()\n}\ntoken T { }", true,
       {"E020 expected function name, got `nft`"}},
      {"ciphertext is no parameter name", "external contract C {\n function f(amount ciphertext)\n}\ntoken T { }", true,
       {"E020 expected parameter name, got `ciphertext`"}},
      {"external body runs out", "external contract C {\n function f()\n", false,
       {"E023 unexpected end of file while parsing external contract body",
        "E028 expected a top-level construct keyword (record, token, ...), got end of file"}},
      {"declaration failure skips its line", "token T {\n a: amount = = 1\n b: amount\n}", true,
       {"E020 expected an expression, got `=`"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_text(c.source);
    EXPECT_EQ(parsed.file.has_value(), c.has_file);
    // The whole list is compared, so an extra follow-on diagnostic fails the row just as a missing
    // one does.
    EXPECT_EQ(described(parsed.diags), c.diags);
  }
}

// A broken import is dropped; a function named by a reserved word is reported and kept under
// that name.
TEST(File, BrokenImportIsDroppedOthersKept) {
  // One source with three kinds of damage: `import a.` is dropped without taking `import b` with
  // it, `nft` stays as a function, and the line `a: = 1` is skipped so that only field `b` is
  // left.
  const auto parsed =
      parse_text("import a.\nimport b\nexternal contract C {\n function nft()\n function ok()\n}\ntoken T {\n a: = 1\n b: amount\n}");
  ASSERT_TRUE(parsed.file);
  // The size is asserted before indexing, and it also shows that no half-built entry for the
  // broken import remains.
  ASSERT_EQ(parsed.file->imports.size(), 1u);
  EXPECT_EQ(parsed.file->imports[0].path[0].name, "b");
  ASSERT_EQ(parsed.file->externals[0].functions.size(), 2u);
  EXPECT_EQ(parsed.file->externals[0].functions[0].name.name, "nft");
  EXPECT_EQ(parsed.file->externals[0].functions[1].name.name, "ok");
  ASSERT_EQ(parsed.file->top_level.decls.size(), 1u);
  EXPECT_EQ(print_decl(parsed.file->top_level.decls[0]), "(field b amount)");
}

TEST(File, ReportSpans) {
  zerlinth::testing::Annotated src("token T {\n a: amount\n}\n[[x]] y");
  const auto parsed = parse_text(src.text());
  ASSERT_EQ(parsed.diags.size(), 1u);
  // Only the first stray token is marked; `y` after it is not part of the span.
  EXPECT_EQ(parsed.diags[0].span, src.range(0));
  // The empty mark is a position of no width at the end of the text, offset 21, where the missing
  // `}` is reported.
  zerlinth::testing::Annotated missing("token T {\n a: amount\n[[]]");
  const auto unclosed = parse_text(missing.text());
  ASSERT_EQ(unclosed.diags.size(), 1u);
  EXPECT_EQ(unclosed.diags[0].span, missing.range(0));
}

// Token lists that do not end in Eof reach the end-of-tokens paths.
TEST(File, TokenListsWithoutEof) {
  // No expectation for the file is stored, because none of these lists completes a construct and
  // the loop requires its absence for all rows.
  struct Case {
    std::string_view name;
    std::vector<Token> tokens;
    Lines diags;
  };
  // The offsets follow the text the tokens would come from, such as `token T { f: map`, with `map`
  // at 13 to 16. That row shows the failure passing outward: first the type lacks its `<`, then
  // the field is malformed, then the body has no more tokens. A body that stops right after `{`
  // gives only the last of these.
  const Case cases[] = {
      {"no tokens", {}, {"E028 expected a top-level construct keyword (record, token, ...), got end of file"}},
      {"header only",
       {Token::plain(TokenKind::KwToken, at(0, 5)), Token::ident("T", at(6, 7))},
       {"E023 unexpected end of file while expecting `{`"}},
      {"body runs out",
       {Token::plain(TokenKind::KwToken, at(0, 5)), Token::ident("T", at(6, 7)),
        Token::plain(TokenKind::LBrace, at(8, 9))},
       {"E023 unexpected end of file while parsing a declaration"}},
      {"field type runs out",
       {Token::plain(TokenKind::KwToken, at(0, 5)), Token::ident("T", at(6, 7)),
        Token::plain(TokenKind::LBrace, at(8, 9)), Token::ident("f", at(10, 11)),
        Token::plain(TokenKind::Colon, at(11, 12)), Token::plain(TokenKind::KwMap, at(13, 16))},
       {"E023 unexpected end of file while expecting `<`", "E024 malformed field declaration: could not parse type",
        "E023 unexpected end of file while parsing a declaration"}},
      {"principal runs out",
       {Token::plain(TokenKind::KwToken, at(0, 5)), Token::ident("T", at(6, 7)),
        Token::plain(TokenKind::KwUpgradeableBy, at(8, 22))},
       {"E023 unexpected end of file while parsing a principal"}},
      {"expression runs out",
       {Token::plain(TokenKind::KwToken, at(0, 5)), Token::ident("T", at(6, 7)),
        Token::plain(TokenKind::LBrace, at(8, 9)), Token::ident("f", at(10, 11)),
        Token::plain(TokenKind::Colon, at(11, 12)), Token::plain(TokenKind::LParen, at(13, 14))},
       {"E023 unexpected end of file while parsing an expression",
        "E023 unexpected end of file while parsing a declaration"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `parse` is called directly, since `parse_text` starts from source text and leaves no way to
    // choose the tokens.
    auto [file, diags] = parse(c.tokens, diag::SourceId{0});
    EXPECT_FALSE(file.has_value());
    EXPECT_EQ(described(diags), c.diags);
  }
}

// The list ends right after `returns`, where a type has to follow. With no later token to point
// at, the report falls on the last one read, `returns` at 35 to 42.
TEST(File, TypeRunsOutAfterColon) {
  std::vector<Token> tokens = {
      Token::plain(TokenKind::KwExternal, at(0, 8)), Token::plain(TokenKind::KwContract, at(9, 17)),
      Token::ident("C", at(18, 19)),                 Token::plain(TokenKind::LBrace, at(20, 21)),
      Token::plain(TokenKind::KwFunction, at(22, 30)), Token::ident("f", at(31, 32)),
      Token::plain(TokenKind::LParen, at(32, 33)),   Token::plain(TokenKind::RParen, at(33, 34)),
      Token::plain(TokenKind::KwReturns, at(35, 42)),
  };
  auto [file, diags] = parse(std::move(tokens), diag::SourceId{0});
  // `front()` on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(diags.empty());
  // Only the first diagnostic is fixed here; those that follow from the unfinished contract may
  // change without failing the test.
  EXPECT_EQ(described(diags).front(), "E026 expected a type after `:`");
  EXPECT_EQ(diags.front().span, at(35, 42));
}

}  // namespace
}  // namespace zerlinth::parser
