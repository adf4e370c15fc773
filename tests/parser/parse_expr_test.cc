/*
 * Pins how expressions are parsed by comparing their printed trees with expected text. The table
 * tests pass rows to `check_all`, which calls `expr_text`; that wraps the source as the body of a
 * view, parses it and prints either the tree or `<error>` with the first diagnostic. Grouping is
 * therefore visible as nesting in a string, and a failing source is tested in the same way as a
 * good one. The span test goes to the syntax tree itself, because printed trees carry no
 * positions.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "support/annotated.h"

namespace zerlinth::parser {
namespace {

using testing::expr_text;
using testing::parse_text;

// `tree` holds either a printed tree or the `<error>` text that `expr_text` gives, so one table
// shape serves both outcomes.
struct ExprCase {
  std::string_view name, source, tree;
};

void check_all(const std::vector<ExprCase>& cases) {
  for (const ExprCase& c : cases) {
    // The rows share one expectation, so without the trace a failure would not say which row it
    // came from.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expr_text(c.source), c.tree);
  }
}

// The long shift row walks the ladder from loose to tight: `|`, `^`, `&`, `<<`, `+`. Unlike in C,
// `&` binds tighter than `==`, so `a & b == c` compares `a & b` with `c`.
TEST(Expressions, PrecedenceAndAssociativity) {
  check_all({
      {"minus groups left", "a - b - c", "(- (- a b) c)"},
      {"product before sum", "a + b * c", "(+ a (* b c))"},
      {"and before or", "a || b && c", "(|| a (&& b c))"},
      {"bit-and before equality", "a & b == c", "(== (& a b) c)"},
      {"comparisons chain left", "a < b < c", "(< (< a b) c)"},
      {"shift between bitwise and additive", "a | b ^ c & d << e + f", "(| a (^ b (& c (<< d (+ e f)))))"},
      {"in compares", "x in xs == true", "(== (in x xs) true)"},
      {"concat with plus", "a ++ b + c", "(+ (++ a b) c)"},
      {"modulo and division", "a % b / c", "(/ (% a b) c)"},
      {"parentheses kept", "(a + b) * c", "(* (paren (+ a b)) c)"},
      {"shift right is an operator", "a >> b", "(>> a b)"},
  });
}

// Postfix forms bind tighter than prefix ones, and prefix tighter than binary. So `-a.b` negates
// the field, while `-a * b` multiplies the negated `a`.
TEST(Expressions, PrefixAndPostfix) {
  check_all({
      {"minus negates the field", "-a.b", "(neg (. a b))"},
      {"not negates the call", "!f(x)", "(not (call f x))"},
      {"bit not", "~x", "(bitnot x)"},
      {"prefix binds tighter than binary", "-a * b", "(* (neg a) b)"},
      {"stacked prefixes", "!-x", "(not (neg x))"},
      {"call chain", "f(a)(b, c)", "(call (call f a) b c)"},
      {"keyword as field name", "x.amount.map", "(. (. x amount) map)"},
      {"index", "m[k][j]", "(index (index m k) j)"},
      {"slice", "xs[1..n]", "(slice xs 1 n)"},
      {"empty call", "now()", "(call now)"},
  });
}

// The 39-digit integer is too wide for 64 bits and must come out digit for digit, while hex digits
// are printed in lower case. Match arms may be separated by a comma or by a line break alone.
TEST(Expressions, Primaries) {
  check_all({
      {"integer", "340282366920938463463374607431768211455", "340282366920938463463374607431768211455"},
      {"hex bytes", "0xAbCd", "0xabcd"},
      {"text", "\"hi\"", "\"hi\""},
      // Names and texts too long to be stored inline are handed from token to tree intact.
      {"long names and text", "an_identifier_of_some_length.a_field_name_of_some_length ++ \"a text of some length\"",
       "(++ (. an_identifier_of_some_length a_field_name_of_some_length) \"a text of some length\")"},
      {"the same long name twice", "a_long_repeated_name_here + a_long_repeated_name_here",
       "(+ a_long_repeated_name_here a_long_repeated_name_here)"},
      {"duration keeps its unit", "30 days", "(duration 30 Days)"},
      {"booleans", "true && false", "(&& true false)"},
      {"type keyword calls", "address(0) + amount(x)", "(+ (call address 0) (call amount x))"},
      {"encrypted expression", "encrypted(5)", "(encrypted 5)"},
      {"empty list", "[]", "(list)"},
      {"list", "[1, a, [b]]", "(list 1 a (list b))"},
      {"two parens", "((x))", "(paren (paren x))"},
      {"if expression", "if a { b } else { c }", "(if a b c)"},
      {"match expression", "match x { 1 => a, 2 => b }", "(match x (arm 1 a) (arm 2 b))"},
      {"match expression over lines", "match x {\n 1 => a\n 2 => b\n}", "(match x (arm 1 a) (arm 2 b))"},
      {"name patterns and a lambda result", "match x { a => f(y => y), b => c }",
       "(match x (arm a (call f (lambda y y))) (arm b c))"},
  });
}

// A lambda may start where a whole expression starts: a call argument, another lambda's body or
// the inside of parentheses. Its body reaches as far right as it can, so `x => x * 2` doubles
// inside the lambda.
TEST(Expressions, LambdasOnlyAtLowestBindingPower) {
  check_all({
      {"lambda as argument", "xs.map(x => x * 2)", "(call (. xs map) (lambda x (* x 2)))"},
      {"nested lambda body", "f(a => b => a + b)", "(call f (lambda a (lambda b (+ a b))))"},
  });
  // As a right operand the `=>` ends the operand, and the view body then lacks its `}`.
  EXPECT_EQ(expr_text("a + x => x"), "<error> E020 expected `}`, got `=>`");
  // A parenthesised lambda is a lambda again.
  EXPECT_EQ(expr_text("a + (x => x)"), "(+ a (paren (lambda x x)))");
}

TEST(Expressions, LineBreaksInsideBracketsOnly) {
  check_all({
      {"call arguments over lines", "f(a,\n b\n)", "(call f a b)"},
      {"operator after line break in parens", "(a\n + b)", "(paren (+ a b))"},
      {"list over lines", "[\n1,\n2\n]", "(list 1 2)"},
  });
  // In braces at bracket depth 0 the line break ends the expression.
  EXPECT_EQ(expr_text("a\n + b"), "<error> E020 expected `}`, got `+`");
}

// Where the message says it got `}` for an operand or a `)`, that brace is the one `expr_text`
// puts after the source. Only the first diagnostic is compared, so a change in later recovery does
// not show up here.
TEST(Expressions, Errors) {
  check_all({
      {"trailing comma in list", "[1, ]", "<error> E020 expected an expression, got `]`"},
      {"trailing comma in call", "f(1, )", "<error> E020 expected an expression, got `)`"},
      {"missing operand", "a + ", "<error> E020 expected an expression, got `}`"},
      {"if needs else", "if a { b }", "<error> E020 expected `else`, got `}`"},
      {"keyword is no expression", "let", "<error> E020 expected an expression, got `let`"},
      {"unclosed paren", "(a", "<error> E020 expected `)`, got `}`"},
      {"field name required", "a.1", "<error> E020 expected a field name after `.`, got an integer literal"},
  });
}

TEST(Expressions, Spans) {
  // Ranges are numbered in the order their marks close, so the inner `(a + b)` is range 0, the
  // whole negation range 1 and `f(x).y` range 2.
  zerlinth::testing::Annotated src("module M { view v { [[-[[(a + b)]]]] } view w { [[f(x).y]] } }");
  const auto parsed = parse_text(src.text());
  ASSERT_TRUE(parsed.diags.empty());
  const auto& decls = parsed.file->top_level.decls;
  const Expr& negation = decls[0].get<ViewDecl>().body;
  // The negation ends after the `)`, at offset 28, although its operand's own span stops at 27.
  // The end of a prefix expression thus cannot be taken from the operand's span.
  EXPECT_EQ(negation.span(), src.range(1));
  // The operand is a parenthesis: its span is the sum's, inside the parentheses.
  const Expr& operand = *std::get<UnaryExpr>(negation.node).operand;
  // The marked range is 21 to 28 with its parentheses, so the operand must be 22 to 27.
  EXPECT_EQ(operand.span(), diag::Span(src.range(0).source, src.range(0).start + 1, src.range(0).end - 1));
  const Expr& field = decls[1].get<ViewDecl>().body;
  EXPECT_EQ(field.span(), src.range(2));
}

}  // namespace
}  // namespace zerlinth::parser
