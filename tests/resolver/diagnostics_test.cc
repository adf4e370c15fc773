/*
 * Runs small programs through the lexer, parser and resolver and compares the diagnostics that
 * come back, in order, with the expected ones. The table tests hand their cases to `check`, which
 * separates the `[[ ]]` marks from the source, resolves the plain text and uses the marked ranges
 * as the expected spans. A case passes only if the number of diagnostics agrees and code, message,
 * help, severity and span match at each position. The depth tests at the end generate their
 * programs with `sum_program`, and the longest one bypasses `check` and looks at the codes alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/annotated.h"
#include "resolver/resolve_source.h"

namespace zerlinth::resolver {
namespace {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Severity;
using zerlinth::testing::Annotated;
using testing::resolve_source;

// One expected diagnostic; its span is the next `[[ ]]` range of the case's source.
struct Expected {
  // Compared with the numeric `code.value` of the diagnostic, so renumbering a code means updating
  // the tables here.
  std::uint32_t code;
  std::string message;
  // `check` compares this field too, so leaving it out asserts that the diagnostic carries no
  // help, not that the help is ignored. The cases that expect no spelling suggestion rely on this.
  std::optional<std::string> help = std::nullopt;
  // Warnings have to spell this out, and because the initialisers are positional they must then
  // pass `std::nullopt` for the help first.
  Severity severity = Severity::Error;
};

// Holds plain pointers for name and source, so text that is built at run time must outlive the
// case.
struct Case {
  const char* name;
  const char* source;
  // Listed in the order the resolver reports them, which must also be the order of the marked
  // ranges. An empty list asserts that the program gives no diagnostic at all, warnings included.
  std::vector<Expected> expected;
};

// Compared as a whole string, so a change to the resolver's list of annotations or to its wording
// has to be repeated here.
const char* const kAnnotationHelp =
    "valid annotations: `@precompute`, `@batch_up_to`, `@prove_offchain`, `@gas_budget`, `@non_reentrant`, "
    "`@initializer`";
const char* const kPredicateHelp =
    "built-in predicates include `first_time_caller`, `registered_key`, `known_issuer`, `validator_majority(...)`";

// The fatal assertions in this helper return from `check` only, so after a failed case the loop in
// the calling test goes on with the next one. The trace with the case name tells which table row a
// failure belongs to.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Annotated src(c.source);
  // Catches a wrongly marked table row before the resolver runs. Together with the size assertion
  // on `got` it keeps the index in the loop below valid for the diagnostics, the expectations and
  // the ranges alike.
  ASSERT_EQ(src.range_count(), c.expected.size()) << "one range per expected diagnostic";
  const std::optional<testing::Resolution> result = resolve_source(src.text());
  // `resolve_source` gives no value when the text does not lex and parse cleanly, and it has
  // recorded a failure by then. Stopping here avoids dereferencing the empty optional.
  ASSERT_TRUE(result);
  const std::vector<Diagnostic>& got = result->diagnostics;
  // The first message is printed as a hint about what went wrong; the emptiness test is needed
  // because `front()` on an empty vector is undefined.
  ASSERT_EQ(got.size(), c.expected.size()) << (got.empty() ? std::string("none") : got.front().message);
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("diagnostic " + std::to_string(i));
    EXPECT_EQ(got[i].code.value, c.expected[i].code);
    EXPECT_EQ(got[i].message, c.expected[i].message);
    EXPECT_EQ(got[i].help, c.expected[i].help);
    EXPECT_EQ(got[i].severity, c.expected[i].severity);
    // Ranges are matched by position and not searched for: in `@[[gas]]([[limit]])` diagnostic 0
    // must cover `gas` and diagnostic 1 must cover `limit`.
    EXPECT_EQ(got[i].span, src.range(i));
  }
}

TEST(ResolveDiagnostics, CleanPrograms) {
  // None of these sources has a mark, so `check` demands zero diagnostics. Several rows are the
  // accepted twin of a failing row further down: `emit Transfer` passes in a token but is error
  // 108 in a module, and `proof_payload` passes with `verified_by` but is error 102 without it.
  const Case cases[] = {
      {"every statement form", R"(module Bank {
  balance: amount
  owners: [address]
  event Moved(value: amount)
  error Short(needed: amount)
  action move(value: amount, who: address) only owner when value > 0 {
    let doubled = value * 2
    balance += doubled
    for each o in owners { balance -= 1 }
    if value > 10 { let big = value
      balance = big } else if value > 5 { balance = 5 } else { balance = 0 }
    try_action { balance = 1 } catch err { balance = 2 }
    match value { 1 => balance = 1
      2 => { balance = 2 } }
    emit Moved(value)
    revert_with Short(value)
    transfer value to who
  }
  view total returns amount { balance }
}
)",
       {}},
      {"caller is not seeded when the construct declares it", R"(module M {
  caller: address
  action a(caller: address) { }
}
)",
       {}},
      {"each construct kind binds its own values", R"(ballot B {
  view v returns bool { opens_at < closes_at && opened_at > 0 && tally > 0 && deployer == this && zero_address == owner }
}
)",
       {}},
      {"ceremony values", "ceremony C {\n  view v returns bool { phase == 1 && opens_at < closes_at }\n}\n", {}},
      {"bridge values", "bridge Br {\n  view v returns bool { this_chain == other_chain }\n}\n", {}},
      {"board values", "board Bo {\n  view v returns bool { posts == 0 }\n}\n", {}},
      {"behavior values", "module M {\n  action a() { let t = now + current_block + block + msg }\n}\n", {}},
      {"proof_payload with verified_by", "module M {\n  action a() verified_by(proof_payload) { }\n}\n", {}},
      {"token events need no declaration", "token T {\n  action a() { emit Transfer(1) }\n}\n", {}},
      {"valid action annotations", R"(module M {
  @gas_budget(100000)
  @precompute
  @batch_up_to(limit: 8)
  @prove_offchain
  action a() { }
  @non_reentrant
  action b() { }
  @initializer
  action c() { }
}
)",
       {}},
      {"field annotations are not checked here", "module M {\n  @slot(3) x: amount\n}\n", {}},
      {"a declaration may reuse an outer name", "module M {\n  action min() { }\n}\n", {}},
      {"predicates and named principals", R"(module M {
  treasury: address
  action a() only first_time_caller { }
  action b() only validator_majority(3) { }
  action c() only treasury { }
}
)",
       {}},
      {"stdlib modules and functions", "module M {\n  view v returns amount { Math.sqrt(min(1, 2)) }\n}\n", {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ResolveDiagnostics, DuplicatesAndImports) {
  // Error 101 marks the later of two declarations, and names the language seeds count as declared
  // first, which is why a lone parameter `caller` or an action `owner` is a duplicate. The import
  // row expects two diagnostics because the alias `c` is not bound, so its use fails as well. In
  // the version row the nested marks `[[[[x]]]]` give two ranges over the same `x`, one for each
  // of the two identical reports.
  const Case cases[] = {
      {"import reports its dotted path and binds nothing",
       "[[import a.b as c]]\nmodule M {\n  view v returns amount { [[c]] }\n}\n",
       {{107, "user module imports are not yet supported in V0 (`a.b`)"}, {102, "unresolved identifier `c`"}}},
      {"parameter named caller", "module M {\n  action a([[caller]]: address) { }\n}\n",
       {{101, "duplicate declaration `caller`"}}},
      {"parameter named proof_payload with verified_by",
       "module M {\n  action a([[proof_payload]]: bytes) verified_by(1) { }\n}\n",
       {{101, "duplicate declaration `proof_payload`"}}},
      {"repeated parameter", "module M {\n  action a(x: amount, [[x]]: amount) { }\n}\n",
       {{101, "duplicate declaration `x`"}}},
      {"action named like a built-in value", "module M {\n  action [[owner]]() { }\n}\n",
       {{101, "duplicate declaration `owner`"}}},
      {"field after a declaration of the same name", "module M {\n  struct P { x: amount }\n  [[P]]: amount\n}\n",
       {{101, "duplicate declaration `P`"}}},
      {"external contract named like a built-in value",
       "external contract [[deployer]] {\n  function f()\n}\nmodule M {\n}\n",
       {{101, "duplicate declaration `deployer`"}}},
      {"duplicate inside a version is reported by both registrations",
       "module M {\n  version 2 {\n    x: amount\n    [[[[x]]]]: amount\n  }\n}\n",
       {{101, "duplicate declaration `x`"}, {101, "duplicate declaration `x`"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ResolveDiagnostics, UnresolvedNamesAndSuggestions) {
  // The suggestion rows fix the limits of the search. `balanse` is one substitution from
  // `balance`, while `bxlxnxe` needs three and gets no help; `zq` is one edit from `zy`, but a
  // two-byte name is not offered. For `abcz` both fields are one edit away, and `abcx` wins
  // although `abcy` is declared first. The `Pointt` row finds a struct declared after the field
  // that uses it, so type names have to be registered before field types are resolved.
  const Case cases[] = {
      {"misspelled field", "module M {\n  balance: amount\n  view v returns amount { [[balanse]] }\n}\n",
       {{102, "unresolved identifier `balanse`", "did you mean `balance`?"}}},
      {"three edits away", "module M {\n  balance: amount\n  view v returns amount { [[bxlxnxe]] }\n}\n",
       {{102, "unresolved identifier `bxlxnxe`"}}},
      {"names of two bytes are never offered", "module M {\n  zy: amount\n  view v returns amount { [[zq]] }\n}\n",
       {{102, "unresolved identifier `zq`"}}},
      // Both are one edit from `tote`: the parameter lives in the innermost scope.
      {"inner scope before outer", "module M {\n  totes: amount\n  view v(tots: amount) returns amount { [[tote]] }\n}\n",
       {{102, "unresolved identifier `tote`", "did you mean `tots`?"}}},
      {"byte-wise smaller within one scope", "module M {\n  abcy: amount\n  abcx: amount\n  view v returns amount { [[abcz]] }\n}\n",
       {{102, "unresolved identifier `abcz`", "did you mean `abcx`?"}}},
      {"let value cannot see its own name", "module M {\n  action a() { let total = [[total]] + 1 }\n}\n",
       {{102, "unresolved identifier `total`"}}},
      {"block locals end with their block",
       "module M {\n  action a() {\n    if true { let inside = 1 }\n    let y = [[inside]]\n  }\n}\n",
       {{102, "unresolved identifier `inside`"}}},
      {"proof_payload needs verified_by", "module M {\n  action a() { let p = [[proof_payload]] }\n}\n",
       {{102, "unresolved identifier `proof_payload`",
         "`proof_payload` is available only inside an action with a `verified_by` qualifier"}}},
      {"selective disclosures are not seeded",
       "module M {\n  selective_disclosure d(x: amount) using circuit { [[caller]] }\n}\n",
       {{102, "unresolved identifier `caller`",
         "`caller` is available only inside actions, views, reveals, `migrate` and `on_destroy`, and in the "
         "initialisers of the construct's fields (where it is the deployer)"}}},
      {"construct values belong to their kinds", "token T {\n  view v returns bool { [[opens_at]] > 0 }\n}\n",
       {{102, "unresolved identifier `opens_at`",
         "`opens_at` is available only in a `ballot`, `market`, `vault` or `ceremony`"}}},
      {"unknown type name", "module M {\n  x: [[Pointt]]\n  struct Point { y: amount }\n}\n",
       {{102, "unresolved identifier `Pointt`", "did you mean `Point`?"}}},
      {"reveal without a body names a visible field", "module M {\n  reveal [[secret]] to owner\n}\n",
       {{102, "unresolved identifier `secret`"}}},
      {"version names stay inside the version",
       "module M {\n  version 2 {\n    hidden: amount\n  }\n  view v returns amount { [[hidden]] }\n}\n",
       {{102, "unresolved identifier `hidden`"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ResolveDiagnostics, EventsErrorsPredicatesAnnotations) {
  // Codes 106, 108, 109 and 110 replace the general 102 for names in these positions. A bare
  // principal may resolve to a field, as `treasury` does in `CleanPrograms`, but the call form
  // `auditor(1)` fails even with a field of that name in view. Near misses of built-in predicates
  // and annotations get the fixed list as help instead of a spelling suggestion. The `@gas` row
  // shows that an unknown annotation does not stop its arguments from being resolved.
  const Case cases[] = {
      {"undeclared event in a module", "module M {\n  action a() { emit [[Transfer]](1) }\n}\n",
       {{108, "event `Transfer` is not declared in this construct"}}},
      {"undeclared event with a suggestion",
       "module M {\n  event Transferred(value: amount)\n  action a() { emit [[Transfered]](1) }\n}\n",
       {{108, "event `Transfered` is not declared in this construct", "did you mean `Transferred`?"}}},
      {"undeclared error in a record", "record R {\n  action a() { revert_with [[Nope]] }\n}\n",
       {{109, "error type `Nope` is not declared in this construct"}}},
      {"unknown bare predicate", "module M {\n  action a() only [[treasury]] { }\n}\n",
       {{106, "unknown principal predicate `treasury`", kPredicateHelp}}},
      {"predicate call never looks in scopes", "module M {\n  auditor: address\n  action a() only [[auditor]](1) { }\n}\n",
       {{106, "unknown principal predicate `auditor`", "did you mean `auditor`?"}}},
      {"misspelled predicate call", "module M {\n  action a() only [[validator_majorty]](3) { }\n}\n",
       {{106, "unknown principal predicate `validator_majorty`", kPredicateHelp}}},
      {"upgradeable_by principal", "module M upgradeable_by [[council]] {\n}\n",
       {{106, "unknown principal predicate `council`", kPredicateHelp}}},
      {"misspelled annotation", "module M {\n  @[[nonreentrant]]\n  action a() { }\n}\n",
       {{110, "unknown annotation `@nonreentrant`", kAnnotationHelp}}},
      {"annotation arguments are resolved", "module M {\n  @[[gas]]([[limit]])\n  action a() { }\n}\n",
       {{110, "unknown annotation `@gas`", kAnnotationHelp}, {102, "unresolved identifier `limit`"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ResolveDiagnostics, ShadowingWarnings) {
  const Severity warning = Severity::Warning;
  // Code 202 is for names the language seeds as values, such as `now` and `owner`; other shadowed
  // bindings, the built-in function `min` among them, give 201. A second `let x` in the same block
  // is also a 201 warning and not the duplicate error 101 that a repeated parameter gets. In `for
  // each xs in xs` only the loop variable is reported, since the second `xs` is a use of the
  // field.
  const Case cases[] = {
      {"let shadows a built-in function", "module M {\n  action a() { let [[min]] = 1 }\n}\n",
       {{201, "binding `min` shadows an outer binding", std::nullopt, warning}}},
      {"let shadows a seeded value", "module M {\n  action a() { let [[now]] = 1 }\n}\n",
       {{202, "binding `now` shadows a language-provided identifier", std::nullopt, warning}}},
      {"second let in one block", "module M {\n  action a() { let x = 1\n    let [[x]] = 2 }\n}\n",
       {{201, "binding `x` shadows an outer binding", std::nullopt, warning}}},
      {"loop variable shadows a field", "module M {\n  xs: [amount]\n  action a() { for each [[xs]] in xs { } }\n}\n",
       {{201, "binding `xs` shadows an outer binding", std::nullopt, warning}}},
      {"catch binding shadows a parameter",
       "module M {\n  action a(e: amount) { try_action { } catch [[e]] { } }\n}\n",
       {{201, "binding `e` shadows an outer binding", std::nullopt, warning}}},
      {"lambda parameter shadows the construct owner",
       "module M {\n  xs: [amount]\n  view v returns [amount] { xs.map([[owner]] => owner) }\n}\n",
       {{202, "binding `owner` shadows a language-provided identifier", std::nullopt, warning}}},
      {"a let over an external contract name is not reported",
       "external contract Oracle {\n  function f()\n}\nmodule M {\n  action a() { let Oracle = 1 }\n}\n",
       {}},
  };
  for (const Case& c : cases) check(c);
}

// `a + a + ... + a` with `operands` operands in a view body, whose expression starts at
// depth 1; the operators nest to the left, so the first two operands lie deepest.
std::string sum_program(std::size_t operands, bool mark_first_two) {
  // Two operands are written up front, so `operands` must be at least 2; smaller values still give
  // `a + a`.
  std::string body = mark_first_two ? "[[a]] + [[a]]" : "a + a";
  // Starts at 2 to count the operands already present: for 4 operands it appends twice and yields
  // `a + a + a + a`.
  for (std::size_t i = 2; i < operands; ++i) body += " + a";
  return "module M {\n  a: amount\n  view v returns amount { " + body + " }\n}\n";
}

// With n operands there are n - 1 nested additions. The outermost sits at depth 1 and the
// innermost at depth n - 1, which puts the first two operands at depth n. So 96 operands reach
// depth 96 and pass, while 97 reach depth 97 and fail.
TEST(ResolveDiagnostics, ExpressionDepthLimit) {
  // `Case` stores only the pointer from `c_str()`, so the program is kept in a local that lives
  // past the call.
  const std::string accepted = sum_program(96, false);
  check(Case{"96 operands", accepted.c_str(), {}});
  const std::string too_deep = sum_program(97, true);
  const char* message = "expression nesting exceeds the maximum depth the resolver can walk";
  // Two reports are expected because the first two operands both lie at depth 97. The third
  // operand is at depth 96, beside the innermost addition, and is still accepted.
  check(Case{"97 operands", too_deep.c_str(), {{113, message}, {113, message}}});
}

TEST(ResolveDiagnostics, VeryLongSumIsReportedTwiceWithoutExhaustingTheStack) {
  // Left unmarked and given straight to `resolve_source`, since only the number and the codes of
  // the diagnostics are checked. A walk that followed the left operands to the end would recurse
  // about 300000 levels.
  const std::string program = sum_program(300000, false);
  const std::optional<testing::Resolution> result = resolve_source(program);
  ASSERT_TRUE(result);
  // The addition at depth 96 has two children at depth 97, a huge left sum and a single `a`, and
  // each is reported once. More than two reports would mean the walk went on below the limit. The
  // assertion is fatal because the next lines index both entries.
  ASSERT_EQ(result->diagnostics.size(), 2u);
  EXPECT_EQ(result->diagnostics[0].code.value, 113u);
  EXPECT_EQ(result->diagnostics[1].code.value, 113u);
}

}  // namespace
}  // namespace zerlinth::resolver
