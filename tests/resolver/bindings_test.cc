/*
 * Checks which declaration, local or built-in each name in a source text is bound to. Most tests
 * list marked sources, and a shared check resolves each one and looks up every marked range in the
 * binding table. The remaining tests inspect the resolver's tables directly, for names without a
 * span of their own, for declaring names and their scopes, and for very deep targets. Expected ids
 * follow registration order from 0, so adding a declaration or local to a source can shift the ids
 * after it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/annotated.h"
#include "resolver/resolve_source.h"

namespace zerlinth::resolver {
namespace {

using zerlinth::diag::Span;
using zerlinth::testing::Annotated;
using testing::resolve_source;

using B = Binding;
using V = BuiltinValueKind;

// These helpers return the general `Binding`, so that different kinds can stand together in one
// expected list.
Binding field(std::uint32_t id) { return B::Field{DeclId{id}}; }
Binding local(std::uint32_t id) { return B::Local{LocalId{id}}; }
Binding value(V v) { return B::BuiltinValue{v}; }

// Each `[[ ]]` range of `source` is a name use whose recorded binding is the matching entry
// of `expected`; nothing means no entry at all.
struct Case {
  const char* name;
  const char* source;
  // An empty entry and `B::Unresolved` differ: the first means that nothing was recorded at the
  // range, the second that the name was looked up and not found.
  std::vector<std::optional<Binding>> expected;
};

// Resolves one source and compares its marked ranges in order. The mark count is asserted first
// because the loop uses the same index for both lists.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Annotated src(c.source);
  ASSERT_EQ(src.range_count(), c.expected.size());
  const std::optional<testing::Resolution> result = resolve_source(src.text());
  ASSERT_TRUE(result);
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    SCOPED_TRACE("range " + std::to_string(i));
    // `get` gives an empty optional for a range without an entry, which is why the expected values
    // are optional too.
    EXPECT_EQ(result->resolved.table.get(src.range(i)), c.expected[i]);
  }
}

// A declared field hides the seeded value of the same name; in these sources it is the first
// declaration, hence `field(0)`. Availability also depends on the place: `now` is bound in a field
// initialiser but unresolved in a struct default.
TEST(ResolveBindings, BuiltinValuesAndTheDeclarationsThatReplaceThem) {
  const Case cases[] = {
      {"seeded caller", "module M {\n  view v returns address { [[caller]] }\n}\n", {value(V::Caller)}},
      {"declared caller takes its place", "module M {\n  caller: address\n  view v returns address { [[caller]] }\n}\n",
       {field(0)}},
      {"field now in every behavior", "module M {\n  now: time\n  on_destroy { let t = [[now]] }\n}\n", {field(0)}},
      {"field owner replaces the construct value",
       "module M {\n  owner: address\n  view v returns address { [[owner]] }\n}\n", {field(0)}},
      {"construct values", "vault V {\n  view v returns bool { [[opens_at]] < [[closes_at]] && [[this]] == [[zero_address]] }\n}\n",
       {value(V::OpensAt), value(V::ClosesAt), value(V::This), value(V::ZeroAddress)}},
      {"seeded values in a migration", "module M {\n  migrate from 1 to 2 { let b = [[block]] + [[msg]] }\n}\n",
       {value(V::Block), value(V::Msg)}},
      {"proof_payload under verified_by", "module M {\n  action a() verified_by([[proof_payload]]) { }\n}\n",
       {value(V::ProofPayload)}},
      {"stdlib names", "module M {\n  view v returns amount { [[Math]].sqrt([[min]](1, 2)) }\n}\n",
       {B::StdlibModule{StdlibModuleKind::Math}, B::StdlibFn{StdlibFnKind::Min}}},
      // Field initialisers run at deployment: `now` is its time and `caller` the deployer.
      {"now and caller in field initialisers",
       "module M {\n  ends: time = [[now]] + 30 days\n  boss: address = [[caller]]\n  version 2 {\n    t: time = [[now]]\n  }\n}\n",
       {value(V::Now), value(V::Caller), value(V::Now)}},
      {"a field named now takes its place in initialisers too", "module M {\n  now: time\n  t: time = [[now]]\n}\n",
       {field(0)}},
      {"struct defaults are no field initialisers", "module M {\n  struct S { t: time = [[now]] }\n}\n",
       {B::Unresolved{}}},
  };
  for (const Case& c : cases) check(c);
}

// Locals are numbered in the order they appear, across nested blocks. In the loop and catch case
// `e` is 0, `f` is 1 and `err` is 2. In `let x = 1`, then `let x = x`, the inner use still gives 0
// because the new `x` starts after its own initialiser, and the following `y` sees 1.
TEST(ResolveBindings, DeclarationsLocalsAndScopes) {
  const Case cases[] = {
      {"parameters and lets", "module M {\n  action a(x: amount) { let y = [[x]]\n    let z = [[y]] }\n}\n",
       {local(0), local(1)}},
      {"a second let wins for later uses", "module M {\n  action a() { let x = 1\n    let x = [[x]]\n    let y = [[x]] }\n}\n",
       {local(0), local(1)}},
      {"lambda parameter", "module M {\n  xs: [amount]\n  view v returns [amount] { [[xs]].map(e => [[e]] + 1) }\n}\n",
       {field(0), local(0)}},
      {"loop variable and catch binding",
       "module M {\n  xs: [amount]\n  action a() { for each e in xs { let f = [[e]] }\n    try_action { } catch err { let g = [[err]] } }\n}\n",
       {local(0), local(2)}},
      {"struct as a type", "module M {\n  struct Point { x: amount }\n  p: [[Point]]\n}\n", {B::Struct{DeclId{0}}}},
      {"external contract", "external contract Oracle {\n  function f()\n}\nmodule M {\n  view v returns address { [[Oracle]] }\n}\n",
       {B::ExternalContract{DeclId{0}}}},
      {"a duplicate keeps the first declaration",
       "module M {\n  x: amount\n  x: amount\n  view v returns amount { [[x]] }\n}\n", {field(0)}},
      // Pass 1 registers y and v as 0 and 1; the version's own walk registers them again.
      {"names in a version bind to its second registration",
       "module M {\n  version 2 {\n    y: amount\n    view v returns amount { [[y]] }\n  }\n}\n", {field(2)}},
      {"reveal without a body names its field", "module M {\n  secret: amount\n  reveal [[secret]] to owner\n}\n",
       {field(0)}},
      {"append collection and assignment target",
       "module M {\n  entries: [amount]\n  action a() { append [[entries]] { who: [[caller]] }\n    [[entries]] = [] }\n}\n",
       {field(0), value(V::Caller), field(0)}},
      {"field and method names are not uses", "module M {\n  xs: [amount]\n  view v returns amount { xs.[[length]] }\n}\n",
       {std::nullopt}},
  };
  for (const Case& c : cases) check(c);
}

// An `only` name may be a built-in predicate or a declared field, but with arguments it is looked
// up as a predicate alone, so `auditor(1)` stays unresolved although a field `auditor` exists.
TEST(ResolveBindings, EventsErrorsAndPredicates) {
  const Case cases[] = {
      {"declared event", "module M {\n  event Moved(v: amount)\n  action a() { emit [[Moved]](1) }\n}\n",
       {B::Event{DeclId{0}}}},
      {"undeclared event outside module and record", "token T {\n  action a() { emit [[Transfer]](1) }\n}\n",
       {B::Unresolved{}}},
      {"declared error", "module M {\n  error Short(n: amount)\n  action a() { revert_with [[Short]] }\n}\n",
       {B::Error{DeclId{0}}}},
      {"built-in predicate", "module M {\n  action a() only [[first_time_caller]] { }\n}\n",
       {B::Predicate{BuiltinPredicate{BuiltinPredicate::Kind::FirstTimeCaller}}}},
      {"named principal", "module M {\n  treasury: address\n  action a() only [[treasury]] { }\n}\n", {field(0)}},
      {"unknown principal", "module M {\n  action a() only [[treasury]] { }\n}\n", {B::Unresolved{}}},
      {"predicate call ignores declared names", "module M {\n  auditor: address\n  action a() only [[auditor]](1) { }\n}\n",
       {B::Unresolved{}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ResolveBindings, DepthLimitLeavesDeepNamesUnbound) {
  // The first two operands of a 97-operand sum lie at depth 97; the third at 96.
  std::string body = "[[a]] + [[a]] + [[a]]";
  // Adds operands 3 to 96, which is 94 more, for 97 in total. The sum groups from the left, so the
  // earliest operands lie deepest.
  for (int i = 3; i < 97; ++i) body += " + a";
  const std::string source = "module M {\n  a: amount\n  view v returns amount { " + body + " }\n}\n";
  // Depth 96 is still bound and depth 97 is not, which pins the limit exactly. `source` must
  // outlive this call because the case only holds a pointer to its characters.
  check(Case{"97 operands", source.c_str(), {std::nullopt, std::nullopt, field(0)}});
}

// Built-in principal words have no span of their own: they are recorded at the span of the
// declaration or clause holding them, so a later word replaces an earlier one.
TEST(ResolveBindings, BuiltinPrincipalWordsAreRecordedAtTheHoldersSpan) {
  // The declarations are read below by position: `supply` is 0, the three fields are 1 to 3, the
  // actions 4 and 5, the reveals 6 and 7, the view 8.
  const std::optional<testing::Resolution> result = resolve_source(
      "module M upgradeable_by admin {\n"
      "  supply: 1000 to deployer\n"
      "  owner: address\n"
      "  caller: address\n"
      "  treasury: address\n"
      "  action a() only guardians only holders { }\n"
      "  action b() only owner only treasury { }\n"
      "  reveal r to owner { 1 }\n"
      "  reveal s to caller { 1 }\n"
      "  view w only parties { 1 }\n"
      "}\n");
  ASSERT_TRUE(result);
  const parser::File& file = result->resolved.file;
  const BindingTable& table = result->resolved.table;
  // `n` is the position in the file, not a `DeclId`. The two differ here: `supply` takes position
  // 0 but no id, so `owner` is at position 1 with id 0, and `treasury` at position 3 with id 2.
  const auto decl_span = [&](std::size_t n) { return file.top_level.decls.at(n).span(); };

  EXPECT_EQ(table.get(file.top_level.upgradeable_by->span), value(V::Admin));
  EXPECT_EQ(table.get(decl_span(0)), value(V::Deployer));
  EXPECT_EQ(table.get(decl_span(4)), value(V::Holders)) << "the second word replaces the first";
  // The later guard `only treasury` does not overwrite this entry, since a named principal is
  // recorded at its own identifier.
  EXPECT_EQ(table.get(decl_span(5)), field(0)) << "owner is the field that replaced the built-in";
  const auto& b = file.top_level.decls.at(5).get<parser::ActionDecl>();
  const auto& treasury = std::get<parser::OnlyGuard>(b.guards.at(1)).principal;
  EXPECT_EQ(table.get(std::get<parser::Ident>(treasury.node).span), field(2)) << "named principals keep their own span";
  EXPECT_EQ(table.get(decl_span(6)), field(0));
  // The module declares a field `caller`, yet this is not `field(1)`, unlike `to owner` above,
  // which follows the declared field.
  EXPECT_EQ(table.get(decl_span(7)), value(V::Caller)) << "a reveal to caller always names the built-in";
  EXPECT_EQ(table.get(decl_span(8)), value(V::Parties));
  EXPECT_TRUE(result->diagnostics.empty());
}

// Marked ranges by index: `xs` 0, `a` 1, `p` 2, `q` 3, `e` 4, `err` 5. The first two are
// declarations and the others are locals.
TEST(ResolveBindings, TablesRecordDeclaringNamesAndScopes) {
  const Annotated src(
      "module M {\n"
      "  [[xs]]: [amount]\n"
      "  action [[a]]([[p]]: amount) { let [[q]] = p\n"
      "    for each [[e]] in xs { }\n"
      "    try_action { } catch [[err]] { } }\n"
      "}\n");
  const std::optional<testing::Resolution> result = resolve_source(src.text());
  ASSERT_TRUE(result);
  const BindingTable& table = result->resolved.table;
  const ScopeArena& scopes = result->resolved.scopes;

  ASSERT_EQ(table.decls.size(), 2u);
  EXPECT_EQ(table.decls[0].kind, DeclKind::Field);
  EXPECT_EQ(table.decls[0].span, src.range(0));
  EXPECT_EQ(table.decls[1].kind, DeclKind::Action);
  EXPECT_EQ(table.decls[1].name, "a");
  // The stored scope is the one that holds the action, not the one its body opens.
  EXPECT_TRUE(scopes.get(table.decls[1].scope).kind.is<ScopeKind::Construct>());

  const struct {
    std::size_t range;
    LocalKind kind;
  } locals[] = {{2, LocalKind::Param}, {3, LocalKind::Let}, {4, LocalKind::LoopVar}, {5, LocalKind::CatchBinding}};
  for (const auto& expected : locals) {
    SCOPED_TRACE(expected.range);
    const LocalInfo* info = table.local_declared_at(src.range(expected.range));
    // Asserted before the pointer is read; it also covers the lookups of ranges 2 and 4 after the
    // loop, which are not checked again.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, expected.kind);
    EXPECT_EQ(table.get(src.range(expected.range)), std::nullopt) << "declaring names are not uses";
  }
  const LocalInfo* param = table.local_declared_at(src.range(2));
  EXPECT_EQ(scopes.get(param->scope).kind, ScopeKind(ScopeKind::Behavior{BehaviorKind::Action}));
  // The loop variable belongs to a block scope, while the parameter above belongs to the action's
  // own scope.
  EXPECT_EQ(scopes.get(table.local_declared_at(src.range(4))->scope).kind, ScopeKind(ScopeKind::Block{}));
}

TEST(ResolveBindings, LongAssignmentTargetsAreWalkedWithoutRecursion) {
  // The root name is the innermost part of the target and the index `k` the outermost, so both
  // marks together show that the whole chain was walked.
  std::string target = "[[entries]]";
  for (int i = 0; i < 300000; ++i) target += ".f";
  // The spaces around `[[k]]` keep the source's own index brackets apart from the marks.
  const std::string source = "module M {\n  entries: [amount]\n  action a() { discard " + target + "[ [[k]] ] }\n}\n";
  const Annotated src(source);
  const std::optional<testing::Resolution> result = resolve_source(src.text());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->resolved.table.get(src.range(0)), field(0));
  // An `Unresolved` entry shows that the index was visited; an unvisited name would have no entry
  // at all.
  EXPECT_EQ(result->resolved.table.get(src.range(1)), Binding(B::Unresolved{}));
  // The 300000 field names add no diagnostics, since names after a dot are not looked up as uses.
  ASSERT_EQ(result->diagnostics.size(), 1u);
  EXPECT_EQ(result->diagnostics[0].message, "unresolved identifier `k`");
}

}  // namespace
}  // namespace zerlinth::resolver
