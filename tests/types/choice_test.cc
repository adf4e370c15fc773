// Values of a choice are written as the text of one of its variants, wherever a choice is
// expected; a text that names none is E201 with the variants in the help.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/annotated.h"
#include "types/checker.h"
#include "types/pipeline.h"

namespace zerlinth::types {
namespace {

using testing::check_source;
using testing::Checked;
using testing::describe;
using zerlinth::testing::Annotated;

// `{}` is replaced by the case's statements, inside an action.
constexpr std::string_view kEscrow = R"(module Escrow {
  field state: choice = ["Created", "Funded", "Released"]
  field door: choice = [Open, Shut]
  field flag: bool
  field seen: map<address, state>
  event Moved(reached: state)
  error Stuck(at: state)
  action probe(s: state, bare: choice) {
    {}
  }
}
)";

// Only the first `{}` is replaced, so statements that contain their own `{}`, as an empty match
// arm does, go in untouched. The template must keep exactly that marker ahead of any other:
// without it find gives npos and replace throws std::out_of_range.
std::string in_escrow(std::string_view statements) {
  std::string text(kEscrow);
  text.replace(text.find("{}"), 2, statements);
  return text;
}

// The tail of the help expected when a text misses the variants of `state`. It follows the order
// in which the field lists them.
constexpr std::string_view kStateVariants = R"(write one of "Created", "Funded", "Released")";

TEST(Choices, TextLiteralsWhereAChoiceIsExpected) {
  struct Case {
    std::string_view name;
    std::string_view statements;
    std::string_view message = {};  // empty: accepted without a diagnostic
    std::string_view help = {};     // the end of the help, when there is a message
  };
  // Accepted cases leave message and help empty. Among the refused ones, a literal is reported as
  // found `text`, while a value that already has a choice type is reported with that type, `choice
  // []` for the bare parameter. The match on "Created" and "Paid" expects a single diagnostic, so
  // the variants it leaves uncovered must not add another beside the wrong pattern.
  const Case cases[] = {
      {"assignment", R"(state = "Funded")"},
      {"comparison, literal on the right", R"(if state == "Funded" { state = "Released" })"},
      {"comparison, literal on the left", R"(flag = "Created" != state)"},
      {"map entry", R"(seen[caller] = "Released")"},
      {"event argument", R"(emit Moved("Funded"))"},
      {"error field", R"(revert_with Stuck("Created"))"},
      {"parameter naming the field's choice", "state = s\n    flag = s == \"Funded\""},
      {"let with the field's choice", R"(let x: state = "Created")"},
      {"conditional arms", R"(state = if flag { "Funded" } else { ("Released") })"},
      {"match patterns and results", R"(state = match s { "Created" => "Funded", "Funded" => "Released", "Released" => s })"},
      {"unknown variant", R"(state = "Paid")", "type mismatch: expected `choice [\"Created\", \"Funded\", \"Released\"]`, found `text`",
       kStateVariants},
      {"unknown variant in a comparison", R"(flag = state == "Paid")",
       "type mismatch: expected `choice [\"Created\", \"Funded\", \"Released\"]`, found `text`", kStateVariants},
      {"unknown variant in a match pattern", "match state {\n \"Created\" => {}\n \"Paid\" => {}\n }",
       "type mismatch: expected `choice [\"Created\", \"Funded\", \"Released\"]`, found `text`", kStateVariants},
      {"another choice's variant", R"(door = "Funded")",
       "type mismatch: expected `choice [\"Open\", \"Shut\"]`, found `text`", R"(write one of "Open", "Shut")"},
      {"value of another choice", "state = door",
       "type mismatch: expected `choice [\"Created\", \"Funded\", \"Released\"]`, found `choice [\"Open\", \"Shut\"]`",
       "`view current returns state`), or write `returns choice` for a view that returns a field's value"},
      {"bare choice parameter", "state = bare",
       "type mismatch: expected `choice [\"Created\", \"Funded\", \"Released\"]`, found `choice []`",
       "`view current returns state`), or write `returns choice` for a view that returns a field's value"},
      {"text into a bare choice", R"(bare = "Funded")", "type mismatch: expected `choice []`, found `text`",
       "`view current returns state`), or write `returns choice` for a view that returns a field's value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Checked checked = check_source(in_escrow(c.statements));
    // Without a typed file diagnostics() would dereference an empty optional, so the case has to
    // stop here.
    ASSERT_TRUE(checked.typed);
    // The statements must get through the lexer, parser and resolver without a diagnostic.
    // Otherwise a slip in a case's own syntax could pass for the type error it is meant to
    // provoke.
    ASSERT_EQ(checked.upstream, std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.upstream);
    if (c.message.empty()) {
      EXPECT_EQ(checked.diagnostics(), std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.diagnostics());
      continue;
    }
    // Fatal rather than EXPECT, because the next line takes element 0. Exactly one also means a
    // wrong literal is not reported again by the expression around it.
    ASSERT_EQ(checked.diagnostics().size(), 1u) << describe(checked.diagnostics());
    const zerlinth::diag::Diagnostic& d = checked.diagnostics()[0];
    EXPECT_EQ(d.code.value, 201u);
    EXPECT_EQ(d.message, c.message);
    ASSERT_TRUE(d.help.has_value());
    // Only the end is compared because the help may begin with the text that missed, as in
    // `"Fundd" is not a value of this choice; write one of ...`.
    EXPECT_TRUE(d.help->ends_with(c.help)) << *d.help;
  }
}

// The literal itself is recorded with the choice's type (the lowering turns it into the
// variant's number), and the help names the literal that missed.
TEST(Choices, TheLiteralTakesTheChoiceType) {
  // The double brackets mark the spans to look up: range 0 is the accepted "Funded" and range 1
  // the misspelt "Fundd". The parenthesised "Released" between them is left unmarked and found by
  // search below.
  Annotated src(in_escrow("state = [[\"Funded\"]]\n    state = ((\"Released\"))\n    state = [[\"Fundd\"]]"));
  Checked checked = check_source(src.text());
  ASSERT_TRUE(checked.typed);
  EXPECT_EQ(checked.type_at(src.range(0)), R"(choice ["Created", "Funded", "Released"])");
  ASSERT_EQ(checked.diagnostics().size(), 1u) << describe(checked.diagnostics());
  // The diagnostic covers the literal alone, not the assignment it stands in.
  EXPECT_EQ(checked.diagnostics()[0].span, src.range(1));
  EXPECT_EQ(checked.diagnostics()[0].help, R"("Fundd" is not a value of this choice; write one of "Created", "Funded", "Released")");
  const std::string text = src.text();
  // "Released" also occurs in the field's list of variants, but there a bracket follows it.
  // Searching with the two closing parentheses attached finds the one in the statement.
  const auto inner = static_cast<std::uint32_t>(text.find("\"Released\"))"));
  // The span is ten bytes long: eight letters and two quotes. The type has to be recorded at the
  // literal's own span, inside both pairs of parentheses, and not just on the outer expression.
  EXPECT_EQ(checked.type_at({{0}, inner, inner + 10}), R"(choice ["Created", "Funded", "Released"])");
}

// Views, parameters and fields name a field's choice by the field's name; `returns choice`
// takes the body's choice.
TEST(Choices, DeclarationsThatTakeAFieldsChoice) {
  // Several uses come before what they name: the struct and `first` use `state` above its field,
  // and reset calls `current` above the view. The checker must therefore settle the choice
  // independently of the order of declarations.
  Checked checked = check_source(R"(module M {
  struct Deal { phase: state, price: amount }
  field first: state = "Created"
  field state: choice = ["Created", "Funded"]
  field next: state = "Funded"
  field log: [state]
  -- A call written above the view it calls sees the view's choice.
  action reset() { state = current() }
  view current returns choice { state }
  view named returns state { "Created" }
  view either(f: bool) returns choice { if f { state } else { state } }
  action set(s: state) { state = s }
}
)");
  ASSERT_TRUE(checked.typed);
  ASSERT_EQ(checked.upstream, std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.upstream);
  EXPECT_EQ(checked.diagnostics(), std::vector<zerlinth::diag::Diagnostic>{}) << describe(checked.diagnostics());
  // Finds a declaration by name in the resolver's table and renders its type. A name that is
  // absent yields a text no type renders to, so the comparison fails with a readable message.
  auto decl_type = [&](std::string_view name) {
    for (const auto& info : checked.typed->resolved.table.decls) {
      if (info.name == name) return checked.types().decl_ty(info.id).render(checked.types());
    }
    return std::string("(no declaration)");
  };
  const std::string state = R"(choice ["Created", "Funded"])";
  EXPECT_EQ(decl_type("next"), state);
  EXPECT_EQ(decl_type("first"), state);
  // Fatal, since the next line indexes the first struct and its first field.
  ASSERT_EQ(checked.types().structs.size(), 1u);
  EXPECT_EQ(checked.types().structs[0].fields[0].ty.render(checked.types()), state);
  EXPECT_EQ(decl_type("log"), "[" + state + "]");
  // A view's type is rendered as a function from its parameters to its result. `returns choice`
  // must show the variants found in the body here, not `choice []`.
  EXPECT_EQ(decl_type("current"), "() -> " + state);
  EXPECT_EQ(decl_type("named"), "() -> " + state);
  EXPECT_EQ(decl_type("either"), "(bool) -> " + state);
  // An action renders with the unit type as its result.
  EXPECT_EQ(decl_type("set"), "(" + state + ") -> ()");
}

TEST(Choices, DeclarationsRefused) {
  struct Case {
    std::string_view name;
    std::string_view decl;
    std::string_view message;
  };
  // A body of bare text or an amount gives `returns choice` nothing to take variants from, so the
  // expected type stays `choice []`. In the last case a field may serve as a type name only when
  // it is a choice, and the message says what the name refers to instead.
  const Case cases[] = {
      {"field initialiser naming no variant", "field next: state = \"Paid\"",
       "type mismatch: expected `choice [\"Created\", \"Funded\"]`, found `text`"},
      {"`returns choice` over a text", "view v returns choice { \"Funded\" }",
       "type mismatch: expected `choice []`, found `text`"},
      {"`returns choice` over an amount", "view v returns choice { 1 }",
       "type mismatch: expected `choice []`, found `amount`"},
      {"a field that is not a choice as a type", "field n: amount\n  action a(x: n) { }",
       "`n` is not a type -- it refers to a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each declaration joins a module whose `state` field lists two variants. "Paid" misses both
    // of them, while "Funded" is one of them and is still refused as the body of `returns choice`.
    Checked checked =
        check_source("module M {\n  field state: choice = [\"Created\", \"Funded\"]\n  " + std::string(c.decl) + "\n}\n");
    ASSERT_TRUE(checked.typed);
    ASSERT_EQ(checked.diagnostics().size(), 1u) << describe(checked.diagnostics());
    EXPECT_EQ(checked.diagnostics()[0].message, c.message);
  }
}

}  // namespace
}  // namespace zerlinth::types
