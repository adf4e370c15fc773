/*
 * Tests the type checker by feeding it small programs and comparing the types it records, the
 * diagnostics it gives and the spans they point at. Expression and statement cases are spliced
 * into one fixed program, so they share its field names, while declaration cases are wrapped in a
 * small module of their own. The text then goes through check_source, whose result keeps the
 * findings of the earlier stages in `upstream`, apart from the checker's own `diagnostics()`.
 * Tables of cases run through shared loops, with a scoped trace naming the failing row. Two tests
 * bypass check_source and drive a Checker directly, one on a hand-picked expression and one on a
 * syntax tree built in code.
 */
#include "types/checker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/annotated.h"
#include "types/pipeline.h"
#include "support/limits.h"

namespace zerlinth::types {
namespace {

using testing::check_source;
using testing::Checked;
using testing::describe;
using zerlinth::testing::Annotated;

// Declarations every expression case can use. `{}` is replaced by the case's statement.
constexpr std::string_view kProgram = R"(external contract Token {
  function balance_of(address holder) view returns amount
}
module Probe {
  field a: amount
  field t: time
  field d: duration
  field who: address
  field other: address
  field name: text
  field raw: bytes
  field flag: bool
  field h: hash
  encrypted secret: amount
  encrypted eflag: bool
  field xs: [amount]
  field ledger: map<address, amount>
  field queue: priority_queue<amount, address, max>
  struct Order { qty: amount, buyer: address }
  field orders: [Order]
  credential Badge { level: amount }
  field badge: Badge
  event Paid(payer: address, value: amount)
  error Short(need: amount)
  view double(x: amount) returns amount { x * 2 }
  action probe(p: amount) {
    {}
  }
}
)";

// Replaces the first `{}` in the program, which is the one in the body of `probe`. An empty pair
// of braces added to kProgram before that point would be taken instead. Since the replacement
// happens once, the statement may itself contain `{}`.
std::string with_statement(std::string_view statement) {
  std::string text(kProgram);
  text.replace(text.find("{}"), 2, statement);
  return text;
}

// Reduces diagnostics to their codes in the order they were reported, so a comparison against a
// list checks order and count as well as the codes.
std::vector<std::string> codes(const std::vector<zerlinth::diag::Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const auto& d : diagnostics) out.push_back(to_string(d.code));
  return out;
}

struct ExprCase {
  std::string_view name;
  std::string_view expr;  // written into `let v = ...`
  std::string_view type;  // rendered type recorded for the expression
  // Left empty, this means that the checker must report nothing at all.
  std::vector<std::string> codes = {};
};

// Places each expression as the value of `let v`, works out its span and asks for the type
// recorded at exactly that span. A failed ASSERT leaves this helper, so the remaining rows of that
// table are skipped.
void run_expr_cases(const std::vector<ExprCase>& cases) {
  for (const ExprCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Spans are computed rather than marked: the expressions hold brackets of their own.
    const std::string text = with_statement("let v = " + std::string(c.expr));
    // The 8 is the length of `let v = `, so `start` is the offset of the expression's first
    // character. The search takes the first match, which works because kProgram has no such text
    // ahead of the placeholder.
    const auto start = static_cast<std::uint32_t>(text.find("let v = ") + 8);
    // The end offset is one past the last character: `a + t` has 5 characters, so its span runs
    // from start to start + 5. A row with spaces around its expression would ask for a span that
    // the expression itself does not have.
    const zerlinth::diag::Span span{{0}, start, start + static_cast<std::uint32_t>(c.expr.size())};
    Checked checked = check_source(text);
    ASSERT_TRUE(checked.typed) << describe(checked.upstream);
    // A parse or resolve error would make the recorded type meaningless, so such a row stops here
    // and does not go on to blame the checker.
    ASSERT_EQ(checked.upstream, std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.upstream);
    EXPECT_EQ(checked.type_at(span), c.type);
    EXPECT_EQ(codes(checked.diagnostics()), c.codes) << describe(checked.diagnostics());
  }
}

// A hex literal gets its type from its length: 40 digits make an address, 64 a hash, and the 4
// digits of `0xabcd` plain bytes. A function named without a call has its function type, and
// reading an encrypted field gives a ciphertext of the declared type.
TEST(CheckExpr, LiteralsAndNames) {
  run_expr_cases({
      {"integer", "42", "amount"},
      {"text", "\"hi\"", "text"},
      {"bool", "true", "bool"},
      {"duration", "3 days", "duration"},
      {"20 bytes are an address", "0x00112233445566778899aabbccddeeff00112233", "address"},
      {"32 bytes are a hash", "0x00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", "hash"},
      {"other bytes", "0xabcd", "bytes"},
      {"plain field", "a", "amount"},
      {"encrypted field", "secret", "ciphertext<amount>"},
      {"parameter", "p", "amount"},
      {"caller", "caller", "address"},
      {"now", "now", "time"},
      {"owner", "owner", "address"},
      {"stdlib module", "Math", "stdlib::Math"},
      {"builtin function value", "min", "(amount, amount) -> amount"},
      {"view value", "double", "(amount) -> amount"},
      {"struct list", "orders", "[struct `Order`]"},
  });
}

// Time and duration follow their units: the difference of two times is a duration, a time shifted
// by a duration is still a time, and a duration divided by a duration is a bare amount. A
// combination with no meaning, such as a duration times a duration, gives E202 and an unknown
// type.
TEST(CheckExpr, TimeAndDurationArithmetic) {
  run_expr_cases({
      {"now - now", "now - now", "duration"},
      {"now + 1 days", "now + 1 days", "time"},
      {"2 * 3 days", "2 * 3 days", "duration"},
      {"3 days / 2 days", "3 days / 2 days", "amount"},
      {"3 days * 3 days", "3 days * 3 days", "<unknown>", {"E202"}},
      {"time - duration field", "t - d", "time"},
      {"amount + time", "a + t", "<unknown>", {"E202"}},
  });
}

// In the last row `decode(raw)` has an unknown type, and an operator with an unknown operand gives
// unknown without a diagnostic. This keeps one unknown from setting off a chain of follow-up
// errors in the expressions around it.
TEST(CheckExpr, OperatorsOverPlainValues) {
  run_expr_cases({
      {"address equality", "who == other", "bool"},
      {"address ordering", "who < other", "<unknown>", {"E202"}},
      {"membership", "a in [1, 2]", "bool"},
      {"membership of text in amounts", "name in [1, 2]", "<unknown>", {"E202"}},
      {"concat", "name ++ \"!\"", "text"},
      {"negation", "-a", "amount"},
      {"not an amount", "!a", "<unknown>", {"E202"}},
      {"unknown operand is silent", "decode(raw) + name", "<unknown>"},
  });
}

// One encrypted operand is enough to make the result encrypted, and comparisons and logic then
// give `ciphertext<bool>` where plain operands would give `bool`. Division is refused even when
// the divisor is plain, and encrypting a ciphertext again is E211.
TEST(CheckExpr, CiphertextOperators) {
  run_expr_cases({
      {"plain left", "1 + encrypted(2)", "ciphertext<amount>"},
      {"both encrypted", "encrypted(1) + encrypted(2)", "ciphertext<amount>"},
      {"division is not homomorphic", "encrypted(1) / 2", "<unknown>", {"E202"}},
      {"encrypted field and plain", "secret - a", "ciphertext<amount>"},
      {"encrypted comparison", "secret >= 5", "ciphertext<bool>"},
      {"encrypted logic", "eflag && flag", "ciphertext<bool>"},
      {"encrypted not", "!eflag", "ciphertext<bool>"},
      {"double encryption", "encrypted(secret)", "<unknown>", {"E211"}},
  });
}

// Where a plain value meets an encrypted one, the checker records a marker saying which expression
// has to be turned into a ciphertext. The cases cover the places where this can happen here:
// operators, call arguments, compound assignment and a declared type.
TEST(CheckExpr, LiftMarkersPointAtThePlainOperand) {
  struct Case {
    std::string_view name;
    std::string_view statement;  // the lifted operands are marked
    std::string_view lifted_to;
  };
  const Case cases[] = {
      {"left operand", "let v = [[1]] + encrypted(2)", "ciphertext<amount>"},
      {"right operand", "let v = secret * [[a]]", "ciphertext<amount>"},
      {"comparison lifts to the operand's ciphertext", "let v = [[p]] < secret", "ciphertext<amount>"},
      {"logic", "let v = [[flag]] || eflag", "ciphertext<bool>"},
      {"checked argument", "let v = EncryptedTokens.add_encrypted([[5]], secret)", "ciphertext<amount>"},
      {"compound assignment", "secret += [[p]]", "ciphertext<amount>"},
      {"declared type", "let v: ciphertext<amount> = [[7]]", "ciphertext<amount>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(with_statement(c.statement));
    Checked checked = check_source(src.text());
    ASSERT_TRUE(checked.typed);
    EXPECT_EQ(checked.diagnostics(), std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.diagnostics());
    // Exactly one marker is expected, so the operand that is already encrypted must not get one of
    // its own.
    ASSERT_EQ(checked.types().lifts.size(), 1u);
    const LiftMarker& lift = checked.types().lifts.front();
    EXPECT_EQ(lift.span, src.range());
    EXPECT_EQ(lift.to.render(checked.types()), c.lifted_to);
    // `from` is the plain type and `to` is that same type wrapped. In the comparison `p < secret`
    // this is amount to `ciphertext<amount>`, although the comparison as a whole is a
    // `ciphertext<bool>`.
    EXPECT_EQ(Ty::ciphertext(lift.from), lift.to);
  }
  // With both operands encrypted there is nothing to convert, and an explicit `encrypted(...)`
  // does not count as a lift either.
  Checked none = check_source(with_statement("let v = encrypted(1) + encrypted(2)"));
  EXPECT_TRUE(none.types().lifts.empty());
}

// The result follows the container's type arguments. For the `map<address, amount>`, `keys` and
// `argmin` give the address side and `values` the amount side; for the queue, `top` gives its
// first argument, amount, and `top_value` its second, address.
TEST(CheckExpr, FieldAccessOnEachType) {
  run_expr_cases({
      {"text length", "name.len", "amount"},
      {"bytes length", "raw.length", "amount"},
      {"list first", "xs.first", "amount"},
      {"list argmax", "xs.argmax", "amount"},
      {"map keys", "ledger.keys", "[address]"},
      {"map values", "ledger.values", "[amount]"},
      {"map argmin", "ledger.argmin", "address"},
      {"queue top", "queue.top", "amount"},
      {"queue top value", "queue.top_value", "address"},
      {"struct field through a list", "orders.last.buyer", "address"},
      {"credential field", "badge.level", "amount"},
      {"msg sender", "msg.sender", "address"},
      {"block timestamp", "block.timestamp", "time"},
      {"amount has no fields", "a.len", "<unknown>", {"E207"}},
      {"unknown struct field", "orders.first.price", "<unknown>", {"E207"}},
      {"queue has no keys", "queue.keys", "<unknown>", {"E207"}},
  });
}

// The diagnostic must cover the member name alone and leave out the receiver. Its text also fixes
// how each kind of type is named, including `ciphertext<...>` with the inner type left out.
TEST(CheckExpr, FieldAccessMessagesNameTheType) {
  struct Case {
    std::string_view expr;
    std::string_view message;
  };
  const Case cases[] = {
      {"secret.len", "value of type `ciphertext<...>` has no field `len`"},
      {"msg.nope", "value of type `msg` has no field `nope`"},
      {"block.sender", "value of type `block` has no field `sender`"},
      {"badge.rank", "value of type `credential `Badge`` has no field `rank`"},
      {"who.balance", "value of type `address` has no field `balance`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    std::string expr(c.expr);
    // Splits at the first dot and marks what follows it, so `secret.len` becomes `secret.[[len]]`.
    // An expression with two dots would have everything after the first one marked.
    Annotated src(with_statement("let v = " + expr.substr(0, expr.find('.') + 1) + "[[" +
                                 expr.substr(expr.find('.') + 1) + "]]"));
    Checked checked = check_source(src.text());
    ASSERT_EQ(checked.diagnostics().size(), 1u) << describe(checked.diagnostics());
    EXPECT_EQ(checked.diagnostics()[0].message, c.message);
    EXPECT_EQ(checked.diagnostics()[0].span, src.range());
  }
}

// Indexing a map or a queue gives the value side, so `queue[1]` is an address and not the amount
// it is ordered by. A bad slice bound is reported, but the slice keeps its list type because the
// bound has no influence on it.
TEST(CheckExpr, IndexingAndSlicing) {
  run_expr_cases({
      {"list", "xs[0]", "amount"},
      {"map", "ledger[who]", "amount"},
      {"bytes", "raw[1]", "bytes"},
      {"queue", "queue[1]", "address"},
      {"amount", "a[0]", "<unknown>", {"E206"}},
      {"text", "name[0]", "<unknown>", {"E206"}},
      {"slice", "xs[0..2]", "[amount]"},
      {"slice bound must be an amount", "xs[0..name]", "[amount]", {"E201"}},
  });
}

// The first element, branch or arm decides the type, and later ones are checked against it. `[1,
// name]` therefore reports E201 for `name` and is still an `[amount]`. Only where nothing fixes a
// type, as with `[]` or a bare lambda, is the result unknown.
TEST(CheckExpr, ListLiteralsConditionalsAndMatches) {
  run_expr_cases({
      {"list", "[1, 2, 3]", "[amount]"},
      {"mixed list", "[1, name]", "[amount]", {"E201"}},
      {"empty list", "[]", "<unknown>", {"E230"}},
      {"if expression", "if flag { 1 } else { 2 }", "amount"},
      {"if over an amount", "if a { 1 } else { 2 }", "amount", {"E201"}},
      {"if with differing branches", "if flag { 1 } else { name }", "amount", {"E201"}},
      {"match", "match a { 1 => name, 2 => \"x\" }", "text"},
      {"match pattern of another type", "match a { \"x\" => 1 }", "amount", {"E215"}},
      {"match results differ", "match a { 1 => 1, 2 => name }", "amount", {"E201"}},
      {"bare lambda", "x => x", "<unknown>", {"E208"}},
  });
}

// A call with a wrong count or type of arguments still has its declared result type as long as the
// callee is known, so `min(1)` is an amount besides giving E205. `Token.at(who)` has an unknown
// type by itself, yet a call made through it is checked against the external contract's
// declaration.
TEST(CheckExpr, Calls) {
  run_expr_cases({
      {"builtin function", "min(1, 2)", "amount"},
      {"builtin arity", "min(1)", "amount", {"E205"}},
      {"keccak takes anything", "keccak(1, name, flag)", "hash"},
      {"module method", "Crypto.sha256(raw)", "hash"},
      {"module method argument", "Crypto.sha256(a)", "hash", {"E201"}},
      {"unknown module method", "Math.nope(1)", "<unknown>", {"E203"}},
      {"encrypted-token method lifts", "EncryptedTokens.add_encrypted(1, secret)", "ciphertext<amount>"},
      {"ciphertext of unknown is strict", "decrypt_in_test(secret)", "<unknown>", {"E201"}},
      {"view call", "double(3)", "amount"},
      {"view arity", "double(1, 2)", "amount", {"E205"}},
      {"call of a non-function", "a(1)", "<unknown>", {"E202"}},
      {"method on a list", "xs.map(x => x)", "<unknown>", {"E208", "E207"}},
      {"external contract handle", "Token.at(who)", "<unknown>"},
      {"external handle needs an address", "Token.at(5)", "<unknown>", {"E201"}},
      {"external function", "Token.at(who).balance_of(other)", "amount"},
      {"external function arity", "Token.at(who).balance_of()", "amount", {"E205"}},
      {"external function argument", "Token.at(who).balance_of(name)", "amount", {"E201"}},
      {"missing external function", "Token.at(who).burn(1)", "<unknown>", {"E203"}},
  });
}

// Pins down the wording of the first diagnostic. A view is reported as `<fn>` and not by its name,
// a missing function of an external contract uses the same text as one of a stdlib module, and
// calling a non-function is phrased as an operator whose second operand is empty.
TEST(CheckExpr, CallMessages) {
  struct Case {
    std::string_view expr;
    std::string_view message;
  };
  const Case cases[] = {
      {"Math.max(1)", "`max` expects 2 argument(s), got 1"},
      {"Math.nope(1)", "no method `nope` on stdlib module `Math`"},
      {"Token.at(who).burn(1)", "no method `burn` on stdlib module `Token`"},
      {"double(1, 2)", "`<fn>` expects 1 argument(s), got 2"},
      {"a(1)", "operator `call` is not applicable to `amount` and ``"},
      {"Math.max(name)", "`max` expects 2 argument(s), got 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    Checked checked = check_source(with_statement("let v = " + std::string(c.expr)));
    // Stops before the element access below, which would read past the end of an empty list.
    ASSERT_FALSE(checked.diagnostics().empty());
    EXPECT_EQ(checked.diagnostics()[0].message, c.message);
  }
  // The one argument of a short call is still checked against its parameter.
  Checked short_call = check_source(with_statement("let v = Math.max(name)"));
  // The count is reported ahead of the argument's type, which is why the loop above finds the
  // arity message at index 0 for this same call.
  EXPECT_EQ(codes(short_call.diagnostics()), (std::vector<std::string>{"E205", "E201"}));
}

struct ProgramCase {
  std::string_view name;
  std::string_view statement;
  // Each entry is the code, a space and the full message, in the order of reporting. An empty list
  // means that the statement must be accepted without a remark.
  std::vector<std::string> messages;
};

// Works like run_expr_cases but compares whole messages and no recorded type, since a statement
// has none. Upstream findings are a soft failure here, so the checker's messages are still
// compared and shown.
void run_statement_cases(const std::vector<ProgramCase>& cases) {
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    Checked checked = check_source(with_statement(c.statement));
    ASSERT_TRUE(checked.typed) << describe(checked.upstream);
    EXPECT_EQ(checked.upstream, std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.upstream);
    std::vector<std::string> messages;
    for (const auto& d : checked.diagnostics()) messages.push_back(to_string(d.code) + " " + d.message);
    EXPECT_EQ(messages, c.messages);
  }
}

// Compound assignment is typed as the operator followed by a store. `a += secret` passes the
// operator step as a `ciphertext<amount>` and fails at the store with E201, while `a -= name`
// fails at the operator with E202 and gives no second error. `t += 1 days` is fine because time
// plus duration is a time again.
TEST(CheckStmt, LetsAssignmentsAndTransfers) {
  run_statement_cases({
      {"typed empty list", "let ys: [amount] = []", {}},
      {"untyped empty list", "let ys = []", {"E230 empty array literal needs a type annotation"}},
      {"declared type mismatch", "let b: ciphertext<bool> = 5",
       {"E201 type mismatch: expected `ciphertext<bool>`, found `amount`"}},
      {"assignment", "a = name", {"E201 type mismatch: expected `amount`, found `text`"}},
      {"compound assignment", "a += 1", {}},
      {"compound assignment of a duration", "t += 1 days", {}},
      {"compound assignment not applicable", "a -= name",
       {"E202 operator `-` is not applicable to `amount` and `text`"}},
      {"compound assignment changes the type", "a += secret",
       {"E201 type mismatch: expected `amount`, found `ciphertext<amount>`"}},
      {"map entry", "ledger[who] = 5", {}},
      {"struct field in a list", "orders[0].qty = name", {"E201 type mismatch: expected `amount`, found `text`"}},
      {"not indexable target", "a[0] = 1", {"E206 value of type `amount` is not indexable"}},
      {"transfer", "transfer name from 5 to who",
       {"E201 type mismatch: expected `amount`, found `text`", "E201 type mismatch: expected `address`, found `amount`"}},
      {"delete", "delete ledger[who]", {}},
      // An appended element is checked against the list's element type, member by member.
      {"append of a word", "append xs { value: a }", {}},
      {"append of a word of another type", "append xs { value: flag }",
       {"E201 type mismatch: expected `amount`, found `bool`"}},
      {"append of a struct", "append orders { qty: 1, buyer: who }", {}},
      {"append of a struct with a wrong member", "append orders { qty: flag, buyer: who }",
       {"E201 type mismatch: expected `amount`, found `bool`"}},
  });
}

// A plain `if` insists on `bool`, whereas `encrypted_when` takes either a `bool` or a
// `ciphertext<bool>`, and its message names both. The value bound by `catch` is a text, which is
// why it can be assigned to `name`.
TEST(CheckStmt, ControlFlow) {
  run_statement_cases({
      {"if", "if a { }", {"E201 type mismatch: expected `bool`, found `amount`"}},
      {"else if", "if flag { } else if name { } else { }", {"E201 type mismatch: expected `bool`, found `text`"}},
      {"encrypted_when over an encrypted bool", "encrypted_when secret > 1 { }", {}},
      {"encrypted_when over a bool", "encrypted_when flag { } otherwise { }", {}},
      {"encrypted_when over an amount", "encrypted_when a { }",
       {"E201 type mismatch: expected `bool or ciphertext<bool>`, found `amount`"}},
      {"for over a list", "for each x in xs { a += x }", {}},
      {"for over an amount", "for each x in a { }", {"E228 `for each` iterator must be a list; found `amount`"}},
      {"try_action", "try_action { a = 1 } catch e { name = e }", {}},
      {"match statement", "match a {\n      1 => a = 2\n      \"x\" => { a = 3 }\n    }",
       {"E215 match pattern type mismatch: expected `amount`, found `text`"}},
      {"return in an action", "return 1", {"E220 `return` is not permitted in action bodies"}},
  });
}

// When the count is wrong, arguments beyond the declared ones are skipped: `name + 1` in the third
// place adds no operator error to E214. Leaving out the parentheses of `revert_with` counts as
// passing no fields.
TEST(CheckStmt, EventsAndErrors) {
  run_statement_cases({
      {"emit", "emit Paid(who, 5)", {}},
      {"emit arity", "emit Paid(who)", {"E214 event `Paid` expects 2 argument(s), got 1"}},
      {"emit argument", "emit Paid(5, 5)", {"E201 type mismatch: expected `address`, found `amount`"}},
      {"surplus emit arguments are not looked at", "emit Paid(who, 5, name + 1)",
       {"E214 event `Paid` expects 2 argument(s), got 3"}},
      {"revert_with", "revert_with Short(1)", {}},
      {"revert_with arity", "revert_with Short", {"E213 error `Short` expects 1 field(s), got 0"}},
      {"revert_with field", "revert_with Short(name)", {"E201 type mismatch: expected `amount`, found `text`"}},
  });
}

// Looks at the type where a local is used, not where it is declared, so it covers both giving the
// local a type and finding it again. Loop variables take the element type of what they run over,
// and an annotation wins over an initialiser that has no type of its own, such as `[]`.
TEST(CheckStmt, LocalsKeepTheirTypes) {
  struct Case {
    std::string_view name;
    std::string_view statements;  // the marked use's type is checked
    std::string_view type;
  };
  const Case cases[] = {
      {"let without a type", "let n = 5\n    let m = [[n]]", "amount"},
      {"let with a type", "let n: [text] = []\n    let m = [[n]]", "[text]"},
      {"loop variable", "for each x in xs { let m = [[x]] }", "amount"},
      {"loop over map keys", "for each k in ledger.keys { let m = [[k]] }", "address"},
      {"catch binding", "try_action { } catch e { let m = [[e]] }", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(with_statement(c.statements));
    Checked checked = check_source(src.text());
    ASSERT_TRUE(checked.typed);
    EXPECT_EQ(checked.diagnostics(), std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.diagnostics());
    EXPECT_EQ(checked.type_at(src.range()), c.type);
  }
}

// Assignment targets have a table of their own, keyed by the span of each step on the path. The
// key of an index step is the index expression, but the type stored there is that of the element
// reached: in `ledger[who]` the key `who` holds `amount`, not `address`.
TEST(CheckStmt, AssignmentTargetsAndThePlacesOnTheirPath) {
  struct Case {
    std::string_view name;
    std::string_view statement;    // every marked range is a target key
    std::vector<std::string> types;  // the recorded type at each marked key, in order
  };
  // The spaces in `[ [[who]] ]` keep the language's own brackets apart from the markers. Rows with
  // a missing member or a target that cannot be indexed expect an Unknown entry at that key; the
  // diagnostics are not compared in this test.
  const Case cases[] = {
      {"name", "[[a]] = 1", {"amount"}},
      {"compound assignment to an encrypted field", "[[secret]] += 1", {"ciphertext<amount>"}},
      {"map entry", "[[ledger]][ [[who]] ] = 5", {"map<address, amount>", "amount"}},
      {"member of a list element", "[[orders]][ [[0]] ].[[qty]] = 5", {"[struct `Order`]", "struct `Order`", "amount"}},
      {"credential member", "[[badge]].[[level]] = 2", {"credential `Badge`", "amount"}},
      {"missing member is Unknown", "[[badge]].[[rank]] = 2", {"credential `Badge`", "<unknown>"}},
      {"not indexable", "[[a]][ [[0]] ] = 1", {"amount", "<unknown>"}},
      {"delete", "delete [[ledger]][ [[who]] ]", {"map<address, amount>", "amount"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(with_statement(c.statement));
    Checked checked = check_source(src.text());
    ASSERT_TRUE(checked.typed) << describe(checked.upstream);
    // Has to hold before the loop, which uses one index for both the marked ranges and the
    // expected types.
    ASSERT_EQ(src.range_count(), c.types.size());
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(checked.types().target_ty(src.range(i)).render(checked.types()), c.types[i]) << "key " << i;
    }
  }
}

// Each body stands inside `module M` and must declare whatever it uses, since none of the Probe
// fields exist there. Some rows come in pairs to show where a rule ends: `return` is refused in
// `on_destroy` but allowed in `migrate`, and a `when` guard accepts an encrypted bool although its
// message speaks of `bool`.
TEST(CheckDecl, Declarations) {
  struct Case {
    std::string_view name;
    std::string_view body;  // construct body
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"field initialiser", "field a: amount = \"x\"", {"E201 type mismatch: expected `amount`, found `text`"}},
      {"encrypted field initialiser lifts", "encrypted s: amount = 5", {}},
      {"struct field initialiser", "struct S { n: amount = true }",
       {"E201 type mismatch: expected `amount`, found `bool`"}},
      {"view body", "field name: text\n  view v returns amount { name }",
       {"E201 type mismatch: expected `amount`, found `text`"}},
      {"view without a result", "view v { 1 }", {"E201 type mismatch: expected `()`, found `amount`"}},
      {"when guard", "field a: amount\n  action go() when a { }", {"E201 type mismatch: expected `bool`, found `amount`"}},
      {"when guard over an encrypted bool", "encrypted s: amount\n  action go() when s > 1 { }", {}},
      {"given guard", "field a: amount\n  action go() given a { }",
       {"E201 type mismatch: expected `bool`, found `amount`"}},
      {"pq_signed", "field a: amount\n  field raw: bytes\n  field k: pq_key\n  action go() pq_signed(a, raw, k) { }",
       {"E201 type mismatch: expected `bytes or hash`, found `amount`"}},
      {"pq_signed well typed", "field raw: bytes\n  field k: pq_key\n  action go() pq_signed(raw, raw, k) { }", {}},
      {"vdf_locked", "action go() vdf_locked for 5 { }", {"E201 type mismatch: expected `duration`, found `amount`"}},
      {"verified_by", "action go() verified_by(proof_payload) { }", {}},
      {"annotation arguments are typed", "@gas_budget(1 + \"x\")\n  action go() { }",
       {"E202 operator `+` is not applicable to `amount` and `text`"}},
      {"reveal of a plaintext field", "field a: amount\n  reveal a to owner",
       {"E304 revealing an already-plaintext field has no effect"}},
      {"reveal of an encrypted field", "encrypted a: amount\n  reveal a to owner", {}},
      {"reveal body", "field a: amount\n  reveal r returns bool to caller { a }",
       {"E201 type mismatch: expected `bool`, found `amount`"}},
      {"reveal target", "field a: amount\n  reveal r returns amount to (5) { a }",
       {"E201 type mismatch: expected `address`, found `amount`"}},
      {"selective disclosure", "selective_disclosure sd(x: amount) using c { x }",
       {"E201 type mismatch: expected `bool`, found `amount`"}},
      {"metadata allocation", "supply: 100 to owner", {}},
      {"on_destroy is an action body", "on_destroy { return }", {"E220 `return` is not permitted in action bodies"}},
      {"migrate may return", "view v returns text { \"x\" }\n  migrate from 1 to 2 { return 5 }", {}},
      {"version declarations are checked", "version 2 { field n: amount = true }",
       {"E201 type mismatch: expected `amount`, found `bool`"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Checked checked = check_source("module M {\n  " + std::string(c.body) + "\n}\n");
    ASSERT_TRUE(checked.typed) << describe(checked.upstream);
    EXPECT_EQ(checked.upstream, std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.upstream);
    std::vector<std::string> messages;
    for (const auto& d : checked.diagnostics()) messages.push_back(to_string(d.code) + " " + d.message);
    EXPECT_EQ(messages, c.messages);
  }
}

// A program whose sole finding is this one must still count as free of errors, so both the
// severity and has_error are checked. Of the span only the start is compared.
TEST(CheckDecl, RevealOfPlaintextIsOnlyAWarning) {
  Annotated src("module M {\n  field a: amount\n  [[reveal a to owner]]\n}\n");
  Checked checked = check_source(src.text());
  ASSERT_EQ(checked.diagnostics().size(), 1u);
  EXPECT_EQ(checked.diagnostics()[0].severity, zerlinth::diag::Severity::Warning);
  EXPECT_EQ(checked.diagnostics()[0].span.start, src.range().start);
  EXPECT_FALSE(zerlinth::diag::has_error(checked.diagnostics()));
}

// The `encrypted` modifier on the construct reaches fields that do not opt out with `public`. It
// wraps a field's type as a whole, so `pairs` is a ciphertext of a map and not a map of
// ciphertexts, while struct members, parameters and view results stay as written.
TEST(CheckDecl, DeclarationTypes) {
  Checked checked = check_source(R"(encrypted token T {
  field total: amount
  public field shown: amount
  field status: choice = ["open", "closed"]
  struct Pair { left: amount, right: text }
  field pairs: map<address, Pair>
  event Moved(from_who: address, value: amount)
  action go(x: amount, y: [bool]) { }
  view peek(x: address) returns amount { 1 }
}
)");
  ASSERT_TRUE(checked.typed);
  ASSERT_EQ(checked.upstream, std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.upstream);
  EXPECT_EQ(checked.diagnostics(), std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.diagnostics());
  const auto& resolved = checked.typed->resolved;
  // Takes the first declaration with the given name and renders its type. An unknown name gives a
  // readable placeholder text, so a misspelt or absent declaration shows up as a failed
  // comparison.
  auto decl_type = [&](std::string_view name) {
    for (const auto& info : resolved.table.decls) {
      if (info.name == name) return checked.types().decl_ty(info.id).render(checked.types());
    }
    return std::string("(no declaration)");
  };
  EXPECT_EQ(decl_type("total"), "ciphertext<amount>");  // encrypted by the construct's modifier
  EXPECT_EQ(decl_type("shown"), "amount");
  EXPECT_EQ(decl_type("status"), "ciphertext<choice [\"open\", \"closed\"]>");
  EXPECT_EQ(decl_type("Pair"), "struct `Pair`");
  EXPECT_EQ(decl_type("pairs"), "ciphertext<map<address, struct `Pair`>>");
  EXPECT_EQ(decl_type("go"), "(amount, [bool]) -> ()");
  EXPECT_EQ(decl_type("peek"), "(address) -> amount");
  ASSERT_EQ(checked.types().choices.size(), 1u);  // the field's type is lowered once
  ASSERT_EQ(checked.types().event_args.size(), 1u);
  // The entry holds the event's parameter types in declaration order and without their names.
  EXPECT_EQ(checked.types().event_args.begin()->second, (std::vector<Ty>{Ty::address(), Ty::amount()}));
}

// A name in type position may resolve to something that is not a type, and the message then says
// what kind of thing it is. Structs and credentials are the two declared kinds accepted here, also
// when nested in a list type.
TEST(CheckDecl, NamedTypesThatAreNotTypes) {
  struct Case {
    std::string_view name;
    std::string_view body;
    std::string_view message;  // empty: no diagnostic
  };
  const Case cases[] = {
      {"struct", "struct S { n: amount }\n  field f: S", ""},
      {"credential", "credential C { n: amount }\n  field f: [C]", ""},
      {"field", "field a: amount\n  field f: a", "`a` is not a type -- it refers to a field"},
      {"event", "event E(n: amount)\n  field f: E", "`E` is not a type -- it refers to an event"},
      {"view", "view v returns amount { 1 }\n  field f: v", "`v` is not a type -- it refers to a view function"},
      {"stdlib module", "field f: Math", "`Math` is not a type -- it refers to a stdlib module"},
      {"builtin function", "field f: keccak", "`keccak` is not a type -- it refers to a stdlib function"},
      {"language-provided", "field f: zero_address",
       "`zero_address` is not a type -- it refers to a language-provided identifier"},
      {"parameter", "action go(p: amount, q: p) { }", "`p` is not a type -- it refers to a local binding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Checked checked = check_source("module M {\n  " + std::string(c.body) + "\n}\n");
    ASSERT_TRUE(checked.typed);
    EXPECT_EQ(checked.upstream, std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.upstream);
    if (c.message.empty()) {
      EXPECT_EQ(checked.diagnostics(), std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.diagnostics());
    } else {
      ASSERT_EQ(checked.diagnostics().size(), 1u) << describe(checked.diagnostics());
      EXPECT_EQ(checked.diagnostics()[0].code.value, 231u);
      EXPECT_EQ(checked.diagnostics()[0].message, c.message);
    }
  }
  // An unresolved type name was reported by the resolver; the checker stays silent.
  Checked unresolved = check_source("module M {\n  field f: Missing\n}\n");
  ASSERT_TRUE(unresolved.typed);
  EXPECT_TRUE(unresolved.diagnostics().empty()) << describe(unresolved.diagnostics());
}

// Builds a chain such as `1 + 1 + 1` for 3. With the operators nesting to the left, n operands
// make a tree n levels deep: n - 1 operators with an operand below the lowest. A count of 0 gives
// `1` just as 1 does.
std::string sum_of(std::size_t operands) {
  std::string out = "1";
  for (std::size_t i = 1; i < operands; ++i) out += " + 1";
  return out;
}

TEST(CheckExpr, DepthLimit) {
  // The operators nest to the left, so the first two operands lie deepest.
  Checked fits = check_source(with_statement("let v = " + sum_of(limits::kMaxExprDepth)));
  EXPECT_TRUE(fits.diagnostics().empty()) << describe(fits.diagnostics());

  // Dropping the first character of the sum removes its leading `1`, so the two marked operands
  // replace it and the chain has one operand more than the limit. With a limit of 4 this gives 5
  // operands, and the two deepest lie at level 5.
  Annotated src(with_statement("let v = [[1]] + [[1]]" + sum_of(limits::kMaxExprDepth).substr(1)));
  Checked deep = check_source(src.text());
  ASSERT_TRUE(deep.typed);
  ASSERT_EQ(codes(deep.diagnostics()), (std::vector<std::string>{"E232", "E232"})) << describe(deep.diagnostics());
  EXPECT_EQ(deep.diagnostics()[0].message, "expression nesting exceeds the maximum depth the type checker can walk");
  EXPECT_EQ(deep.diagnostics()[0].span, src.range(0));
  EXPECT_EQ(deep.diagnostics()[1].span, src.range(1));
  // An expression that is cut off still gets an entry, so later lookups find unknown and not a
  // missing type.
  EXPECT_EQ(deep.type_at(src.range(0)), "<unknown>");

  // Below the limit nothing is looked at, so a mistake down there is not reported.
  Checked hidden = check_source(with_statement("let v = (name + 1)" + sum_of(limits::kMaxExprDepth).substr(1)));
  // A single code is expected because `name + 1` is cut off as one expression. Had it been walked,
  // the mismatched operands would have added an operator error.
  EXPECT_EQ(codes(hidden.diagnostics()), (std::vector<std::string>{"E232"})) << describe(hidden.diagnostics());

  // Far beyond the limit there are still just two reports, because the walk stops at the first
  // level that is too deep. One left and one right operand sit there, and the huge rest below the
  // left one is never entered. The earlier stages have to get through the long chain as well.
  Checked huge = check_source(with_statement("let v = " + sum_of(100000)));
  ASSERT_TRUE(huge.typed);
  EXPECT_EQ(codes(huge.diagnostics()), (std::vector<std::string>{"E232", "E232"}));
}

// A lambda can only be typed against an expected function type, which no call in the
// language supplies yet; the checker's step is exercised on its own here.
TEST(CheckExpr, LambdaAgainstAnExpectedFunction) {
  const std::string text = with_statement("let f = x => x + 1");
  // Runs the stages one by one because the test needs the resolved file itself. The tokens and the
  // parsed file are moved into the next stage and must not be used afterwards.
  auto [tokens, lexed] = lexer::tokenize(text, {0});
  auto [file, parsed] = parser::parse(std::move(tokens), {0});
  ASSERT_TRUE(file);
  auto [resolved, resolver_diags] = resolver::resolve(std::move(*file), {0});
  ASSERT_TRUE(resolver_diags.empty());
  // The references taken below point into this copy, so it has to outlive them.
  const parser::File tree = resolved.file;
  // Relies on `probe` being the last declaration of the module in kProgram; `get` asks for an
  // ActionDecl, so a declaration added after it would have to go elsewhere.
  const auto& action = tree.top_level.decls.back().get<parser::ActionDecl>();
  const parser::Expr& lambda = action.body.front().get<parser::LetStmt>().value;
  const auto& param = *std::get<parser::LambdaExpr>(lambda.node).param;

  struct Case {
    std::string_view name;
    Ty expected;
    std::vector<std::string> codes;
    Ty param_type;
  };
  const Case cases[] = {
      {"matching function", Ty::fn({Ty::amount()}, Ty::amount()), {}, Ty::amount()},
      {"result differs", Ty::fn({Ty::amount()}, Ty::text()), {"E201"}, Ty::amount()},
      {"two parameters", Ty::fn({Ty::amount(), Ty::amount()}, Ty::amount()), {"E208"}, Ty::unknown()},
      {"not a function", Ty::amount(), {"E208"}, Ty::unknown()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new checker for each case keeps the diagnostics and recorded types of one row out of the
    // next, while all rows share the same resolved file.
    Checker checker(resolved);
    Ty result = checker.check_expr(lambda, c.expected);
    EXPECT_EQ(codes(checker.diagnostics()), c.codes);
    // E208 means that the expected type gave the lambda nothing to go by, so the result is
    // unknown. A body of the wrong type is E201 instead, and the lambda still counts as having the
    // expected type.
    EXPECT_EQ(result, c.codes == std::vector<std::string>{"E208"} ? Ty::unknown() : c.expected);
    const auto* local = resolved.table.local_declared_at(param.span);
    ASSERT_NE(local, nullptr);
    // The parameter's type comes from the expected function, not from the body. With two expected
    // parameters for a lambda of one, or with no function at all, it is recorded as unknown.
    EXPECT_EQ(checker.types().local_ty(local->id), c.param_type);
  }
}

// Guards the recursion through statements, which the expression tests do not reach. The literals
// refer to no names, so an empty resolved file is enough for the checker to work with.
TEST(CheckStmt, DeeplyNestedStatementsAreCutOff) {
  // match arms holding one statement each nest without a block; build such a chain by hand.
  auto literal = [] { return parser::Expr(parser::LiteralExpr{parser::IntLiteral{1}, {}}); };
  parser::Stmt stmt{parser::ExprStmt{literal(), {}}};
  for (int i = 0; i < 2000; ++i) {
    // The chain grows from the inside out: the statement so far becomes the body of a new arm, and
    // `stmt` is then given the match around it. Assigning to the moved-from variable is fine, and
    // after the loop it holds the outermost match.
    parser::MatchArm arm{literal(), Box<parser::Stmt>(std::move(stmt)), {}};
    std::vector<parser::MatchArm> arms;
    // The arm is moved in with push_back because a braced initialiser list would copy its
    // elements.
    arms.push_back(std::move(arm));
    stmt = parser::Stmt{parser::MatchStmt{literal(), std::move(arms), {}}};
  }
  Checker checker(resolver::ResolvedFile{});
  checker.check_stmt(stmt);
  // Each level holds one nested statement, so the cut happens in one place and gives one report.
  EXPECT_EQ(codes(checker.diagnostics()), (std::vector<std::string>{"E232"}));
}

// Cutting a few characters out of a well-formed program anywhere gives malformed ones: the
// checker must get through each, whatever the parser recovered and the resolver left
// unresolved, and point only into the text.
TEST(Checker, SurvivesDamagedPrograms) {
  // The statements are picked to touch many parts of the checker at once: lifting, indexing, a
  // match with an event, a loop, and a compound assignment through an external call.
  const std::string program = with_statement(
      "let v = secret + [1, 2][0]\n    match a {\n      1 => emit Paid(who, v)\n    }\n"
      "    for each o in orders { o.qty += Token.at(who).balance_of(o.buyer) }");
  for (std::size_t cut = 0; cut < program.size(); cut += 2) {
    // Removes 4 characters at a time in steps of 2, so neighbouring cuts overlap. The std::min
    // matters at the end: with 10 characters and a cut at 8, the tail would start at 12 and substr
    // would throw, whereas starting at 10 gives an empty tail.
    const std::string text = program.substr(0, cut) + program.substr(std::min(program.size(), cut + 4));
    Checked checked = check_source(text);
    // Some cuts leave no typed result at all, and then there are no checker findings to examine.
    if (!checked.typed) continue;
    for (const auto& d : checked.diagnostics()) {
      // Which errors appear is left open, since that depends on the cut. An end equal to the text
      // size is allowed because it is an exclusive bound.
      EXPECT_LE(d.span.start, d.span.end) << cut;
      EXPECT_LE(d.span.end, text.size()) << cut << ": " << d.message;
    }
  }
}

}  // namespace
}  // namespace zerlinth::types
