/*
 * Pushes the parser to its limits: nesting that must be refused, long flat input that must be
 * accepted, and random input that must end in a tree or an error. Depth is capped, with code 31
 * for expressions, blocks, versions and match arms, and code 32 for types. Length isn't capped at
 * the sizes used here: chains, lists and targets with a million parts parse without diagnostics.
 * The random tests compare no output; they use print_tree to walk whatever tree comes back.
 */
#include <gtest/gtest.h>

#include <random>

#include "parse_helpers.h"

namespace zerlinth::parser {
namespace {

using lexer::Token;
using lexer::TokenKind;
using testing::described;
using testing::module_with;
using testing::parse_text;

// Reserves the full size first, so the million-piece inputs are built without reallocating.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Counts a single code, so follow-up diagnostics with other codes don't disturb the tests that
// expect exactly one nesting report.
std::size_t count_code(const std::vector<diag::Diagnostic>& diags, std::uint32_t code) {
  std::size_t n = 0;
  for (const auto& d : diags) n += d.code.value == code ? 1 : 0;
  return n;
}

// Failing rows must report their code exactly once, however far past the limit they go: 97
// parentheses and 1000 prefixes both give one. The rows with 95 and 97 levels bracket the cutoff
// without fixing its exact value.
TEST(Limits, NestingReportedOnceAtTheLimit) {
  struct Case {
    std::string_view name;
    std::string source;
    std::uint32_t code;
    bool fails;
  };
  const Case cases[] = {
      {"95 parentheses", module_with("view v { " + repeat("(", 95) + "x" + repeat(")", 95) + " }"), 31, false},
      {"97 parentheses", module_with("view v { " + repeat("(", 97) + "x" + repeat(")", 97) + " }"), 31, true},
      {"97 lists", module_with("view v { " + repeat("[", 97) + "x" + repeat("]", 97) + " }"), 31, true},
      {"a thousand prefixes", module_with("view v { " + repeat("- ", 1000) + "x }"), 31, true},
      {"97 blocks", module_with("action a() {\n" + repeat("if c {\n", 97) + repeat("}\n", 97) + "}"), 31, true},
      {"95 list types", module_with("f: " + repeat("[", 95) + "amount" + repeat("]", 95)), 32, false},
      {"97 list types", module_with("f: " + repeat("[", 97) + "amount" + repeat("]", 97)), 32, true},
      {"97 encrypted types", module_with("f: " + repeat("encrypted ", 97) + "amount"), 32, true},
      // Versions and single-statement match arms nest through the grammar too, and count
      // as nesting levels so that no tower of them can exhaust the stack.
      {"a thousand versions", module_with(repeat("version 1 { ", 1000) + repeat("}", 1000)), 31, true},
      {"a thousand match arms", module_with("action a() { " + repeat("match x { 1 => ", 1000) + "f()" +
                                            repeat(" }", 1000) + " }"),
       31, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_text(c.source);
    EXPECT_EQ(count_code(parsed.diags, c.code), c.fails ? 1u : 0u) << ::testing::PrintToString(described(parsed.diags));
    // Rows that fit must parse without a diagnostic of any kind, while failing rows may carry
    // others beside the nesting code.
    if (!c.fails) {
      EXPECT_TRUE(parsed.diags.empty());
    }
  }
}

TEST(Limits, NestingDiagnosticsCarryHelp) {
  // The parentheses are never closed, yet the nesting report has to come first, since diags[0] is
  // read below.
  const auto expr = parse_text(module_with("view v { " + repeat("(", 100) + " }"));
  ASSERT_EQ(count_code(expr.diags, 31), 1u);
  EXPECT_EQ(expr.diags[0].message, "expression or block nesting exceeds the maximum supported depth");
  EXPECT_EQ(expr.diags[0].help, "split this into smaller named sub-expressions or statements");
  const auto ty = parse_text(module_with("f: " + repeat("[", 100)));
  ASSERT_EQ(count_code(ty.diags, 32), 1u);
  EXPECT_EQ(ty.diags[0].message, "type nesting exceeds the maximum supported depth");
  EXPECT_EQ(ty.diags[0].help, "introduce a named type alias for the inner type to reduce nesting");
}

TEST(Limits, HundredThousandDeclarations) {
  std::string body;
  // One field per line, f0 to f99999, so the last name shows that the list is complete to its end.
  for (int i = 0; i < 100'000; ++i) body += "f" + std::to_string(i) + ": amount\n";
  const auto parsed = parse_text(module_with(body));
  ASSERT_TRUE(parsed.diags.empty());
  ASSERT_EQ(parsed.file->top_level.decls.size(), 100'000u);
  EXPECT_EQ(parsed.file->top_level.decls.back().get<FieldDecl>().name.name, "f99999");
}

TEST(Limits, MillionOperatorsOnOneLine) {
  const auto parsed = parse_text(module_with("view v { a" + repeat(" - a", 1'000'000) + " }"));
  ASSERT_TRUE(parsed.diags.empty());
  File copy = *parsed.file;  // copying and destroying the chain must not recurse along it
  const Expr* step = &copy.top_level.decls[0].get<ViewDecl>().body;
  std::size_t depth = 0;
  // Subtraction groups to the left, so the root holds the last operator and each step down lhs
  // removes one of them. The Ident check on rhs would fail if the grouping went right.
  while (const auto* binary = std::get_if<BinaryExpr>(&step->node)) {
    ASSERT_EQ(binary->op, BinaryOp::Sub);
    ASSERT_TRUE(std::holds_alternative<Ident>(binary->rhs->node));
    step = &*binary->lhs;
    ++depth;
  }
  EXPECT_EQ(depth, 1'000'000u);
  EXPECT_EQ(print_expr(*step), "a");
}

TEST(Limits, MillionElementList) {
  // The leading 0 and 999'999 further elements make up the million.
  const auto parsed = parse_text(module_with("view v { [0" + repeat(", 1", 999'999) + "] }"));
  ASSERT_TRUE(parsed.diags.empty());
  const auto& list = std::get<ListExpr>(parsed.file->top_level.decls[0].get<ViewDecl>().body.node);
  EXPECT_EQ(list.elements.size(), 1'000'000u);
}

TEST(Limits, MillionStepTargets) {
  // Two statements, one per line: a discard with a million field steps and an assignment whose
  // target has a million index steps. A recursion per step would risk the stack on either.
  const auto parsed = parse_text(testing::action_with("discard a" + repeat(".b", 1'000'000) + "\na" +
                                                      repeat("[0]", 1'000'000) + " = 1"));
  ASSERT_TRUE(parsed.diags.empty());
  const auto& body = parsed.file->top_level.decls[0].get<ActionDecl>().body;
  ASSERT_EQ(body.size(), 2u);
  EXPECT_TRUE(body[0].is<DiscardStmt>());
  EXPECT_TRUE(body[1].is<AssignStmt>());
}

// Random token lists, with and without a final Eof, must neither crash nor hang the parser.
TEST(Limits, RandomTokenSequences) {
  // The fixed seed makes a failing round repeatable with the same standard library. How a
  // distribution maps the raw numbers isn't fixed by the standard, so another library may draw
  // different lists.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> kind_of(0, static_cast<int>(lexer::kTokenKindCount) - 1);
  // Biased towards the structural tokens so that the grammar gets deep before it fails.
  const TokenKind common[] = {TokenKind::KwToken, TokenKind::Ident,   TokenKind::LBrace,   TokenKind::RBrace,
                              TokenKind::LParen,  TokenKind::RParen,  TokenKind::Newline,  TokenKind::Colon,
                              TokenKind::Integer, TokenKind::KwAction, TokenKind::KwMatch, TokenKind::FatArrow,
                              TokenKind::Comma,   TokenKind::LBracket, TokenKind::RBracket, TokenKind::Lt,
                              TokenKind::Gt,      TokenKind::ShiftRight, TokenKind::KwMap, TokenKind::At};
  for (int round = 0; round < 20000; ++round) {
    // This header puts the parser inside the body of a token, so the random part is read as
    // declarations instead of failing at the first token.
    std::vector<Token> tokens = {Token::plain(TokenKind::KwToken, {}), Token::ident("T", {}),
                                 Token::plain(TokenKind::LBrace, {})};
    const int length = std::uniform_int_distribution<int>(0, 120)(random);
    for (int i = 0; i < length; ++i) {
      const auto kind = random() % 2 == 0 ? common[random() % std::size(common)]
                                          : static_cast<TokenKind>(kind_of(random));
      // Tokens sit end to end, two characters wide: i = 0 spans 10 to 12, i = 1 spans 12 to 14.
      const auto offset = static_cast<std::uint32_t>(i * 2 + 10);
      const Span span{diag::SourceId{0}, offset, offset + 2};
      // Kinds that carry a value go through their own factory so that the payload is set; the rest
      // are plain.
      switch (kind) {
        case TokenKind::Ident: tokens.push_back(Token::ident("x", span)); break;
        // About one integer in three is 2^40, too large for a u32 such as a version number; the
        // others are 1.
        case TokenKind::Integer: tokens.push_back(Token::integer(random() % 3 == 0 ? u128{1} << 40 : 1, span)); break;
        case TokenKind::Text: tokens.push_back(Token::text("t", span)); break;
        case TokenKind::HexBytes: tokens.push_back(Token::hex_bytes({1}, span)); break;
        case TokenKind::Duration: tokens.push_back(Token::duration({1, lexer::DurationUnit::Days}, span)); break;
        default: tokens.push_back(Token::plain(kind, span)); break;
      }
    }
    if (round % 2 == 0) tokens.push_back(Token::plain(TokenKind::Eof, {}));
    auto [file, diags] = parse(std::move(tokens), diag::SourceId{0});
    if (file) {
      // A returned tree may still come with errors, so diagnostics aren't checked on this branch.
      EXPECT_FALSE(print_tree(*file).empty());
    } else {
      EXPECT_TRUE(diag::has_error(diags));  // no tree without a reason
    }
  }
}

// Random texts built from grammar fragments, through the real lexer.
TEST(Limits, RandomFragmentTexts) {
  std::mt19937 random(7);
  const std::string_view fragments[] = {
      "token T {", "}", "{", "(", ")", "[", "]", "\n", " ", "x", "1", "\"s\"", ",", ":", "=", "=>", ">>", ">", "<",
      "map<", "ciphertext<", "amount", "action a()", "view v", "reveal r to owner", "only", "when", "match", "if",
      "else", "let", "return", "@slot(1)", "version 1", "on_destroy", "-", "!", ".", "..", "shares(", "of", "among",
      "priority_queue<", "max", "encrypted", "for each", "in", "emit", "transfer", "to", "from", "append", "catch",
      "try_action", "discard", "revert_with", "external contract C", "function", "import", ";", "+=", "*",
  };
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 80)(random);
    for (int i = 0; i < length; ++i) {
      text += fragments[random() % std::size(fragments)];
      // The space keeps neighbours apart: x and 1 stay two tokens, and two single > fragments
      // never join into >>, so >> needs its own entry.
      text += ' ';
    }
    const auto parsed = parse_text(text);
    if (parsed.file) {
      EXPECT_FALSE(print_tree(*parsed.file).empty());
    } else {
      // The reason has to be among the parser's own diagnostics; lex_diags isn't consulted.
      EXPECT_TRUE(diag::has_error(parsed.diags)) << text;
    }
  }
}

}  // namespace
}  // namespace zerlinth::parser
