/*
 * Exercises the data structures the resolver keeps its names in, without running the resolver
 * itself. A `ScopeArena` holds a tree of scopes, addressed by the ids that `push` returns, so a
 * parent has to be pushed before its children. Lookups start at a given scope and move towards the
 * root. The last two tests cover the table of built-in predicate words and the `BindingTable`,
 * which maps source spans to bindings.
 */
#include "resolver/scope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "resolver/binding.h"
#include "resolver/table.h"

namespace zerlinth::resolver {
namespace {

using diag::SourceId;
using diag::Span;

// The tests give different names different ids, so a lookup that lands on the wrong binding shows
// up as a wrong number.
Binding field(std::uint32_t id) { return Binding::Field{DeclId{id}}; }

TEST(ScopeArena, LookupWalksOutwardsAndTheInnermostBindingWins) {
  ScopeArena arena;
  const ScopeId root = arena.push(std::nullopt, ScopeKind::Root{}, Span{});
  const ScopeId outer = arena.push(root, ScopeKind::File{}, Span{});
  const ScopeId inner = arena.push(outer, ScopeKind::Block{}, Span{});
  // Bound only in the root, so finding it from `inner` has to cross two parents.
  arena.bind(root, "min", Binding::StdlibFn{StdlibFnKind::Min});
  arena.bind(outer, "x", field(0));
  arena.bind(inner, "x", Binding::Local{LocalId{0}});

  EXPECT_EQ(arena.lookup("x", inner), Binding(Binding::Local{LocalId{0}}));
  EXPECT_EQ(arena.lookup("x", outer), field(0));
  EXPECT_EQ(arena.lookup("min", inner), Binding(Binding::StdlibFn{StdlibFnKind::Min}));
  EXPECT_EQ(arena.lookup("y", inner), std::nullopt);
  // `lookup_here` does not consult parents: the same `min` that `lookup` finds from `inner` is
  // absent here.
  EXPECT_EQ(arena.lookup_here("min", inner), std::nullopt);

  arena.bind(inner, "x", field(7));  // binding again replaces
  EXPECT_EQ(arena.lookup("x", inner), field(7));
}

// A scope with many names is looked up through its hash index: bindings added before and
// after the index is built, rebinding, inner scopes that shadow, and copies that outlive
// the arena they were copied from all answer as the tree of names does.
TEST(ScopeArena, LargeScopesAnswerThroughTheirIndexAndCopiesKeepTheirOwn) {
  // Held in an optional so that the arena can be destroyed in the middle of the test while its
  // copy stays in use.
  std::optional<ScopeArena> original(std::in_place);
  const ScopeId root = original->push(std::nullopt, ScopeKind::Root{}, Span{});
  const ScopeId big = original->push(root, ScopeKind::File{}, Span{});
  const ScopeId inner = original->push(big, ScopeKind::Block{}, Span{});
  for (std::uint32_t i = 0; i < 100; ++i) original->bind(big, "name_" + std::to_string(i), field(i));
  // Rebinding must replace the entry rather than add one; the count of 100 visible names at the
  // end depends on it.
  original->bind(big, "name_7", field(700));
  original->bind(inner, "name_8", Binding::Local{LocalId{8}});

  const ScopeArena copy = *original;
  // An index in the copy that still referred to the original's storage would dangle from here on.
  original.reset();
  for (std::uint32_t i = 0; i < 100; ++i) {
    const std::string name = "name_" + std::to_string(i);
    const Binding expected = i == 7 ? field(700) : field(i);
    EXPECT_EQ(copy.lookup_here(name, big), expected) << name;
    // `name_8` is left out because `inner` shadows it with a local; in `big` itself it is still
    // `field(8)`, which the line above checks.
    if (i != 8) EXPECT_EQ(copy.lookup(name, inner), expected) << name;
  }
  EXPECT_EQ(copy.lookup("name_8", inner), Binding(Binding::Local{LocalId{8}}));
  EXPECT_EQ(copy.lookup("name_100", inner), std::nullopt);
  EXPECT_EQ(copy.lookup_here("name_8", inner), Binding(Binding::Local{LocalId{8}}));
  EXPECT_EQ(copy.visible_names(big).size(), 100u);
}

TEST(ScopeArena, VisibleNamesAreInnermostFirstByteWiseAndListedOnce) {
  ScopeArena arena;
  const ScopeId root = arena.push(std::nullopt, ScopeKind::Root{}, Span{});
  const ScopeId inner = arena.push(root, ScopeKind::Block{}, Span{});
  arena.bind(root, "alpha", field(0));
  arena.bind(root, "shared", field(1));
  arena.bind(inner, "zeta", field(2));
  arena.bind(inner, "Zeta", field(3));  // upper case sorts before lower case byte-wise
  arena.bind(inner, "\xc3\xa9t\xc3\xa9", field(4));  // "été": bytes above 0x7F sort last
  arena.bind(inner, "shared", field(5));

  // The inner scope comes first, ordered by first byte: `Z` is 0x5A, `s` 0x73, `z` 0x7A and the
  // accented letter starts with 0xC3. From the root only `alpha` follows, because `shared` was
  // already listed.
  const std::vector<std::string> expected = {"Zeta", "shared", "zeta", "\xc3\xa9t\xc3\xa9", "alpha"};
  EXPECT_EQ(arena.visible_names(inner), expected);
}

TEST(BuiltinPredicate, FromNameIsExactAndCaseSensitive) {
  EXPECT_EQ(BuiltinPredicate::from_name("first_time_caller"), BuiltinPredicate{BuiltinPredicate::Kind::FirstTimeCaller});
  EXPECT_EQ(BuiltinPredicate::from_name("validator_majority"),
            BuiltinPredicate{BuiltinPredicate::Kind::ValidatorMajority});
  // Pins the numeric value of this kind, so inserting or reordering kinds before it fails here.
  EXPECT_EQ(BuiltinPredicate::from_name("not_yet_revealed")->kind, BuiltinPredicate::Kind{11});
  for (const char* other : {"First_time_caller", "party ", "", "validator", "owner"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(BuiltinPredicate::from_name(other), std::nullopt);
  }
  // Every predicate's word finds the predicate again.
  for (std::uint32_t n = 0; n < BuiltinPredicate::kCount; ++n) {
    // The cast relies on the kinds being numbered from 0 to `kCount` - 1 without gaps.
    const BuiltinPredicate predicate{static_cast<BuiltinPredicate::Kind>(n)};
    EXPECT_EQ(BuiltinPredicate::from_name(predicate.name()), predicate);
  }
}

TEST(BindingTable, RecordReplacesAndSpansDifferingInSourceAreDistinctKeys) {
  BindingTable table;
  const Span at{SourceId{0}, 4, 9};
  table.record(at, field(1));
  // The last record for a span wins, even when `Unresolved` replaces a real binding.
  table.record(at, Binding::Unresolved{});
  table.record(Span{SourceId{1}, 4, 9}, field(2));
  EXPECT_EQ(table.get(at), Binding(Binding::Unresolved{}));
  EXPECT_EQ(table.get(Span{SourceId{1}, 4, 9}), field(2));
  // Keys match exactly: a span that ends one byte earlier finds nothing, although it lies inside a
  // recorded one.
  EXPECT_EQ(table.get(Span{SourceId{0}, 4, 8}), std::nullopt);
}

}  // namespace
}  // namespace zerlinth::resolver
