/*
 * Pins how statements in an action body are parsed, and what is left of the body after an error.
 * `check_all` wraps each body in a module with one action, then compares the printed statements
 * and the full list of diagnostics. Checking both shows which statements recovery dropped and
 * which it kept. The later tests look at positions, and at how bracket depth is reset once a
 * statement has failed.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "support/annotated.h"

namespace zerlinth::parser {
namespace {

using testing::action_with;
using testing::described;
using testing::parse_text;
using testing::stmts_of;

using Lines = std::vector<std::string>;

// One row gives a body and what must come of it: one string per statement directly in the action,
// with nested blocks printed inside their parent's string.
struct StmtCase {
  std::string_view name, body;
  Lines stmts;
  // Rows that leave this out demand that there are no diagnostics at all, since the empty list is
  // compared like any other.
  Lines diags = {};
};

void check_all(const std::vector<StmtCase>& cases) {
  for (const StmtCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_text(action_with(c.body));
    // A fatal assertion returns from `check_all`, so the remaining rows are skipped when one fails
    // to lex or gives no file.
    ASSERT_TRUE(parsed.lex_diags.empty());
    // This holds for the rows with errors too: a bad statement must not cost the whole file.
    ASSERT_TRUE(parsed.file.has_value());
    EXPECT_EQ(stmts_of(parsed), c.stmts);
    EXPECT_EQ(described(parsed.diags), c.diags);
  }
}

// Assignment targets print in source form, `a.b[c].d`, not as nested trees, and `(a.b) = 1` loses
// its parentheses. `return` takes a value only if one starts on the same line before a `}`, so
// `return` followed by a line break and `x = 1` is two statements.
TEST(Statements, EveryForm) {
  check_all({
      {"let", "let x: amount = 1 + 2", {"(let x : amount (+ 1 2))"}},
      {"let without type", "let x = y", {"(let x y)"}},
      {"assignments", "x = 1\nx += 1\nx -= 1\nx *= 1\nx /= 1\nx %= 1",
       {"(= x 1)", "(+= x 1)", "(-= x 1)", "(*= x 1)", "(/= x 1)", "(%= x 1)"}},
      {"assign to field and index", "a.b[c].d = 1", {"(= a.b[c].d 1)"}},
      {"target with long names", "a_long_target_name.a_long_field_name[an_index_of_some_length] = 1",
       {"(= a_long_target_name.a_long_field_name[an_index_of_some_length] 1)"}},
      {"parenthesised target", "(a.b) = 1", {"(= a.b 1)"}},
      {"expression statement", "f(x)", {"(expr (call f x))"}},
      {"for each", "for each v in votes { tally += v }", {"(for v votes (block (+= tally v)))"}},
      {"encrypted_when", "encrypted_when x > 0 { y = 1 } otherwise { y = 2 }",
       {"(encrypted_when (> x 0) (block (= y 1)) (otherwise (block (= y 2))))"}},
      {"try_action with binding", "try_action { f() } catch err { g(err) }",
       {"(try_action (block (expr (call f))) (catch err) (block (expr (call g err))))"}},
      {"try_action without binding", "try_action { f() } catch _ { }",
       {"(try_action (block (expr (call f))) (catch _) (block))"}},
      {"catch binding spelled as a type keyword", "try_action { } catch time { }",
       {"(try_action (block) (catch time) (block))"}},
      {"revert_with bare", "revert_with Unauthorized", {"(revert_with Unauthorized)"}},
      {"revert_with arguments", "revert_with Short(need, have)", {"(revert_with Short need have)"}},
      {"emit", "emit Moved(a, 1)", {"(emit Moved a 1)"}},
      {"transfer", "transfer 5 to bob", {"(transfer 5 (to bob))"}},
      {"transfer from", "transfer fee from treasury to bob", {"(transfer fee (from treasury) (to bob))"}},
      {"append", "append log {\n  who: caller,\n  when_at: now()\n}", {"(append log (who caller) (when_at (call now)))"}},
      {"discard", "discard bids[caller]", {"(discard bids[caller])"}},
      {"delete", "delete owners.list[0].name", {"(delete owners.list[0].name)"}},
      {"return value", "return x + 1", {"(return (+ x 1))"}},
      {"return before a brace", "if a { return }", {"(if a (block (return)))"}},
      {"return before a line break", "return\nx = 1", {"(return)", "(= x 1)"}},
      {"semicolons", "a = 1; b = 2", {"(= a 1)", "(= b 2)"}},
  });
}

// An `else` belongs to the `if` only on the line of the closing brace; on the next line it is an
// error and that whole line is skipped. In a match, a block arm may be followed by a comma, but a
// single-statement arm has to end like any statement, with a line break, `;` or `}`.
TEST(Statements, IfAndMatch) {
  check_all({
      {"else if chain", "if a { x = 1 } else if b { x = 2 } else { x = 3 }",
       {"(if a (block (= x 1)) (else_if b (block (= x 2))) (else (block (= x 3))))"}},
      {"else on the next line is no part of the if", "if a { x = 1 }\nelse x = 2\ny = 3",
       {"(if a (block (= x 1)))", "(= y 3)"},
       {"E020 expected an expression, got `else`"}},
      {"match arms", "match v {\n  1 => x = 1\n  2 => { x = 2 },\n  3 => { }\n}",
       {"(match v (arm 1 (= x 1)) (arm 2 (block (= x 2))) (arm 3 (block)))"}},
      {"single arm then comma", "match v {\n  1 => x = 1,\n}", {},
       // The failed match leaves its `}` to close the action, and the action's to close the module.
       {"E030 expected statement terminator (newline, `;`, or `}`), got `,`", "E020 expected end of file, got `}`"}},
      {"nested single-statement match", "match a { 1 => match b { 2 => f() } }",
       {"(match a (arm 1 (match b (arm 2 (expr (call f))))))"}},
      // A plain name before an arm's `=>` is the pattern, not a lambda parameter.
      {"name patterns", "match status {\n  open => x = 1\n  closed => { x = 2 }\n}",
       {"(match status (arm open (= x 1)) (arm closed (block (= x 2))))"}},
  });
}

// A statement that fails is dropped whole and parsing resumes on the next line: `let x = 1 2`
// leaves nothing of the `let`, only `y = 3`. A reserved word used as a name is milder, since the
// `let` survives beside its diagnostic.
TEST(Statements, BlocksAndTerminators) {
  check_all({
      {"only line breaks", "\n\n\n", {}},
      {"brace after statement ends both", "if a { b() }", {"(if a (block (expr (call b))))"}},
      {"missing terminator", "let x = 1 2\ny = 3", {"(= y 3)"},
       {"E030 expected statement terminator (newline, `;`, or `}`), got an integer literal"}},
      {"bad line is skipped", "x = = 1\ny = 2", {"(= y 2)"}, {"E020 expected an expression, got `=`"}},
      {"slice is no target", "xs[1..2] = y", {}, {"E020 unexpected token: left-hand side of assignment is not an l-value"}},
      // A reserved word where a name belongs is reported and read as the name.
      {"reserved word as a local", "let to = 1\ny = 2", {"(let to 1)", "(= y 2)"},
       {"E020 expected identifier after `let`, got `to`"}},
      // `in` after `each` is where the loop variable is missing, not its name.
      {"missing loop variable", "for each in xs\ny = 2", {"(= y 2)"}, {"E020 expected loop variable name, got `in`"}},
  });
}

TEST(Statements, NonLValueReportedAtTheExpression) {
  zerlinth::testing::Annotated src("module M {\naction a() {\n  [[f(x).y()]] = 1\n}\n}");
  const auto parsed = parse_text(src.text());
  ASSERT_EQ(parsed.diags.size(), 1u);
  EXPECT_EQ(parsed.diags[0].message, "unexpected token: left-hand side of assignment is not an l-value");
  // The report covers the whole left side, `f(x).y()`, and neither the `=` nor the value.
  EXPECT_EQ(parsed.diags[0].span, src.range(0));
}

// An `if` statement's span is just its keyword, while the `let`, `revert_with` and `return` spans
// cover the full statement. The `let` must end after the `)` of `(1)`, although a parenthesised
// expression's own span leaves the parentheses out.
TEST(Statements, Spans) {
  zerlinth::testing::Annotated src(
      "module M {\naction a() {\n  [[if]] x { }\n  [[let y = (1)]]\n  [[revert_with E]]\n  [[return]]\n}\n}");
  const auto parsed = parse_text(src.text());
  ASSERT_TRUE(parsed.diags.empty());
  const auto& body = parsed.file->top_level.decls[0].get<ActionDecl>().body;
  // The loop pairs statement `i` with range `i`; this works because the marks are not nested and
  // so close in source order.
  ASSERT_EQ(body.size(), 4u);
  for (std::size_t i = 0; i < body.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(body[i].span(), src.range(i));
  }
}

// An unclosed parenthesis must not make later line breaks invisible.
TEST(Statements, RecoveryForgetsUnclosedBrackets) {
  // Inside the open `(` the first line break is ignored, so `y` is read as the second argument and
  // the error falls on the `=`. Recovery then skips to the end of that line. If the depth still
  // counted the `(`, that line break would be ignored as well and `z = 3` would be lost.
  const auto parsed = parse_text(action_with("x = f(1,\ny = 2\nz = 3"));
  EXPECT_EQ(described(parsed.diags), Lines{"E020 expected `)`, got `=`"});
  EXPECT_EQ(stmts_of(parsed), (Lines{"(= z 3)"}));
}

}  // namespace
}  // namespace zerlinth::parser
