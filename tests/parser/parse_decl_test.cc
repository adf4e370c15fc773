/*
 * Checks how module-level declarations parse, by comparing the printed tree and the exact
 * diagnostics with tables of expected lines. check_all wraps each snippet in a module, parses it
 * and compares both lists; two tests look at the tree or the spans directly instead. Many rows
 * hold broken input and pin down recovery: what is reported, what is dropped and where parsing
 * picks up again.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "support/annotated.h"

namespace zerlinth::parser {
namespace {

using testing::decls_of;
using testing::described;
using testing::module_with;
using testing::parse_text;

using Lines = std::vector<std::string>;

// One module body and what it must print. Leaving diags out means that the row expects none, and
// an empty decls means that the declaration is dropped.
struct DeclCase {
  std::string_view name, body;
  Lines decls;
  Lines diags = {};
};

// The two EXPECT checks let the table go on after a mismatch, but a failed ASSERT returns from
// this function and skips the remaining rows.
void check_all(const std::vector<DeclCase>& cases) {
  for (const DeclCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_text(module_with(c.body));
    ASSERT_TRUE(parsed.lex_diags.empty());
    // A file must come back even for rows with errors, since their surviving declarations are
    // compared next.
    ASSERT_TRUE(parsed.file.has_value());
    EXPECT_EQ(decls_of(parsed), c.decls);
    // Compares the whole list, so an extra follow-up error or a changed order fails too.
    EXPECT_EQ(described(parsed.diags), c.diags);
  }
}

// What follows the colon decides the kind: a value such as a text or 10 + 8 gives metadata, a type
// gives a field. An integer becomes an allocation only when the word to follows it, so 1000 owner
// is cut off after 1000, reported for the lacking terminator and dropped. One wrong entry in a
// choice list drops the whole field.
TEST(Declarations, FieldsAndMetadata) {
  check_all({
      {"metadata text", "name: \"Gold\"", {"(metadata name \"Gold\")"}},
      {"metadata allocation", "supply: 1000 to owner", {"(metadata supply (allocation 1000 owner))"}},
      {"allocation to a named principal", "supply: 5 to treasury", {"(metadata supply (allocation 5 (named treasury)))"}},
      {"integer then something else is plain",
       "supply: 1000 owner",
       {},
       {"E030 expected statement terminator (newline, `;`, or `}`), got identifier `owner`"}},
      {"metadata expression", "decimals: 10 + 8", {"(metadata decimals (+ 10 8))"}},
      {"field of named type", "owner: Account", {"(field owner Account)"}},
      {"field named like its type", "time: time", {"(field time time)"}},
      {"field of list type", "holders: [address]", {"(field holders (list address))"}},
      {"field of encrypted type", "x: encrypted amount = 0", {"(field x (encrypted amount) (init 0))"}},
      {"public field", "public balance: amount", {"(field balance amount public)"}},
      {"public field keyword", "public field total: amount", {"(field total amount public keyword)"}},
      {"field keyword then visibility", "field encrypted secret: amount", {"(field secret amount encrypted keyword)"}},
      {"plain field keyword", "field count: amount = 1", {"(field count amount (init 1) keyword)"}},
      {"choice values", "status: choice = [\"open\", closed]", {"(field status (choice \"open\" \"closed\"))"}},
      {"choice with a plain value", "status: choice = pick()", {"(field status choice (init (call pick)))"}},
      {"wrong choice value", "status: choice = [\"open\", 3, closed]", {},
       {"E020 expected a choice value (text literal or identifier), got an integer literal"}},
      {"two on one line with a semicolon", "a: amount; b: time", {"(field a amount)", "(field b time)"}},
  });
}

// The bracketed list is read as the allowed values of the choice type, not as a default, so init
// has to stay empty.
TEST(Declarations, ChoiceValuesReplaceTheInitializer) {
  const auto parsed = parse_text(module_with("status: choice = [\"open\", closed]"));
  ASSERT_TRUE(parsed.file);
  const auto& field = parsed.file->top_level.decls[0].get<FieldDecl>();
  EXPECT_FALSE(field.init.has_value());
  const auto& values = std::get<ChoiceType>(field.ty.node).values;
  ASSERT_EQ(values.size(), 2u);
  // A quoted text and a bare identifier are stored alike, without quotes.
  EXPECT_EQ(values[0].value, "open");
  EXPECT_EQ(values[1].value, "closed");
}

// The struct keyword is optional and leaves no trace in the printed tree. Fields may be separated
// by commas or line breaks, and a trailing comma is accepted here, unlike in action parameters.
// The last two rows check recovery: the bad line yields one diagnostic and the field on the next
// line still parses.
TEST(Declarations, StructsEventsErrors) {
  check_all({
      {"struct shorthand", "Point { x: amount, y: amount = 2 }",
       {"(struct Point (field x amount) (field y amount (init 2)))"}},
      {"struct keyword", "struct Point { x: amount, y: amount = 2 }",
       {"(struct Point (field x amount) (field y amount (init 2)))"}},
      {"struct over lines", "struct P {\n  a: amount\n  b: time,\n}", {"(struct P (field a amount) (field b time))"}},
      {"credential", "credential Pass { holder: address }", {"(credential Pass (field holder address))"}},
      {"event", "event Moved(sender: address indexed, value: amount)",
       {"(event Moved (sender address indexed) (value amount))"}},
      {"empty event", "event Ping()", {"(event Ping)"}},
      {"error", "error Short(needed: amount, have: amount)", {"(error Short (needed amount) (have amount))"}},
      {"identifier alone", "stray\nx: amount", {"(field x amount)"},
       {"E020 expected `:` or `{` after identifier, got identifier `stray`"}},
      {"statement keyword", "let x = 1\nx: amount", {"(field x amount)"}, {"E020 unexpected token: `let`"}},
  });
}

// Guards, qualifiers and returns stand between the parameters and the body. A view accepts returns
// but an action doesn't: there the clause is reported once and skipped, before or after the
// guards, and the action is kept. A view loses verified_by without a diagnostic. A reveal may lack
// a body; it then ends at the line break, and the next line is a new declaration.
TEST(Declarations, ActionsViewsReveals) {
  check_all({
      {"action with guards over lines",
       "action pay(to_whom: address, value: amount)\n  only owner\n  when value > 0\n  given ok(value)\n{\n}",
       {"(action pay (args (to_whom address) (value amount)) (guards (only owner) (when (> value 0)) (given (call ok "
        "value))) (block))"}},
      {"action qualifiers",
       "action seal() verified_by(v) pq_signed(k, m, s) vdf_locked for 2 hours { }",
       {"(action seal (args) (qualifiers (verified_by v) (pq_signed k m s) (vdf_locked (duration 2 Hours))) "
        "(block))"}},
      {"predicate principal", "action a() only member(caller, 1) { }",
       {"(action a (args) (guards (only (predicate member caller 1))) (block))"}},
      {"parenthesised principal is an expression", "action a() only (x) { }",
       {"(action a (args) (guards (only (expr (paren x)))) (block))"}},
      {"field access after a principal stops it", "action a() only x.y { }", {},
       {"E020 expected `{`, got `.`", "E020 expected end of file, got `}`"}},
      {"trailing comma in parameters", "action a(x: amount,) { }", {},
       // Recovery stops at the action's own `}` on the same line, which then closes the module.
       {"E020 expected argument name, got `)`", "E020 expected end of file, got `}`"}},
      {"view", "view total returns amount { supply + 1 }", {"(view total (args) (returns amount) (+ supply 1))"}},
      {"view qualifiers are dropped", "view v(a: amount) when a > 1 verified_by(p) {\n a\n}",
       {"(view v (args (a amount)) (guards (when (> a 1))) a)"}},
      {"reveal ends at the line break", "reveal balance to owner\nx: amount",
       {"(reveal balance (args) (to owner))", "(field x amount)"}},
      {"reveal with a body", "reveal bid(i: amount) returns amount to parties when open { bids[i] }",
       {"(reveal bid (args (i amount)) (returns amount) (to parties) (guards (when open)) (index bids i))"}},
      {"reveal to an expression", "reveal r to auditor() { 1 }", {"(reveal r (args) (to (call auditor)) 1)"}},
      {"returns on an action is reported and skipped", "action a() returns amount only owner { }",
       {"(action a (args) (guards (only owner)) (block))"}, {"E020 expected `{`, got `returns`"}},
      {"returns after an action's guards", "action a() only owner returns amount { }",
       {"(action a (args) (guards (only owner)) (block))"}, {"E020 expected `{`, got `returns`"}},
  });
}

// A reserved word where a name belongs is reported once and read as that name, so the rest
// of the declaration, and the next line, parse as written.
TEST(Declarations, ReservedWordsAsNames) {
  // In the first row shares is reported, yet the tree holds a field of that name. The last row is
  // the exception: returns begins the view's return clause there, so it can't stand in for the
  // name.
  check_all({
      {"field", "field shares: amount\nb: time", {"(field shares amount keyword)", "(field b time)"},
       {"E020 expected field name, got `shares`"}},
      {"field without the keyword", "to: address\nb: time", {"(field to address)", "(field b time)"},
       {"E020 expected field name, got `to`"}},
      {"metadata", "from: \"x\"", {"(metadata from \"x\")"}, {"E020 expected metadata field name, got `from`"}},
      {"action and its parameter", "action transfer(to: address) {\n  x = 1\n}\nb: time",
       {"(action transfer (args (to address)) (block (= x 1)))", "(field b time)"},
       {"E020 expected action name, got `transfer`", "E020 expected argument name, got `to`"}},
      {"event argument", "event Moved(to: address indexed)", {"(event Moved (to address indexed))"},
       {"E020 expected event arg name, got `to`"}},
      // The view fails; the recovery stops at its `}` on the same line, which closes the module.
      {"a view's missing name is no name", "view returns amount { 1 }", {},
       {"E020 expected view name, got `returns`", "E020 expected end of file, got `}`"}},
  });
}

// 4294967296 is 2^32, one more than a u32 can hold. That version is dropped and its closing brace
// then ends the module early, which causes the second diagnostic.
TEST(Declarations, VersionsMigrationsAndTheRest) {
  check_all({
      {"version", "version 2 {\n  a: amount\n  version 3 { b: time }\n}",
       {"(version 2 (field a amount) (version 3 (field b time)))"}},
      {"version number beyond u32", "version 4294967296 { }", {},
       {"E020 unexpected token: integer literal for version number exceeds u32 range",
        "E020 expected end of file, got `}`"}},
      {"migrate", "migrate from 1 to 2 { return }", {"(migrate 1 2 (block (return)))"}},
      {"on_destroy", "on_destroy { emit Gone() }", {"(on_destroy (block (emit Gone)))"}},
      {"selective disclosure", "selective_disclosure age(min: amount) using range_proof { min > 18 }",
       {"(selective_disclosure age (args (min amount)) (using range_proof) (> min 18))"}},
  });
}

// An action keeps its annotations, fields and views report those they don't allow, and the rows
// marked as silently dropped lose theirs without a word. A field keeps slot but loses the
// annotation it reports, while a view keeps it. An annotation that fails to parse takes its
// declaration with it: x is lost, and y on the next line survives.
TEST(Declarations, AnnotationPlacement) {
  check_all({
      {"action keeps every annotation", "@non_reentrant\n@limit(rate: 5, 2)\naction a() { }",
       {"(action a (@non_reentrant) (@limit rate=5 2) (args) (block))"}},
      {"field keeps slot only", "@slot(1) @non_reentrant\nx: amount", {"(field x amount (@slot 1))"},
       {"E021 annotations are only allowed on `action` and `selective_disclosure` declarations"}},
      {"view reports and is kept", "@cached view v { 1 }", {"(view v (args) 1)"},
       {"E021 annotations are only allowed on `action` and `selective_disclosure` declarations"}},
      {"silently dropped", "@a version 1 { }\n@b migrate from 1 to 2 { }\n@c on_destroy { }\n"
                           "@d selective_disclosure s() using c { true }",
       {"(version 1)", "(migrate 1 2 (block))", "(on_destroy (block))", "(selective_disclosure s (args) (using c) true)"}},
      {"annotation before nothing valid", "@a let", {},
       {"E021 annotations are only allowed on `action` and `selective_disclosure` declarations",
        "E020 unexpected token: `let`"}},
      {"broken annotation drops the declaration", "@a(1,) x: amount\ny: time", {"(field y time)"},
       {"E020 expected an expression, got `)`"}},
  });
}

// Spans don't appear in the described diagnostics, so they are compared here with the ranges
// marked by double brackets. The module is written out in full because a wrapper around it would
// shift the offsets.
TEST(Declarations, AnnotationDiagnosticSpans) {
  zerlinth::testing::Annotated src("module M {\n@slot(1) [[@non_reentrant]]\nx: amount\n[[@cached]] @more view v { 1 }\n}");
  const auto parsed = parse_text(src.text());
  // One report per declaration: the field's points at @non_reentrant, past the permitted slot, and
  // the view's covers @cached alone although @more follows it.
  ASSERT_EQ(parsed.diags.size(), 2u);
  EXPECT_EQ(parsed.diags[0].span, src.range(0));
  EXPECT_EQ(parsed.diags[1].span, src.range(1));
}

}  // namespace
}  // namespace zerlinth::parser
