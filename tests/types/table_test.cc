/*
 * Tests the type representation and the table in which the checker keeps its results. The first
 * group covers a type as a value: how it renders against a table, its fixed variant number,
 * equality by structure, and sharing between copies. The second covers the table as storage: types
 * of locals and declarations indexed by id, types of expressions found by span, and the ordered
 * list of lifts. Rendering is where the two meet, since structs, credentials and choices hold just
 * an index into the table.
 */
#include "types/table.h"

#include <gtest/gtest.h>

#include <memory>

#include "types/ty.h"

namespace zerlinth::types {
namespace {

using resolver::DeclId;
using resolver::LocalId;

// One struct, one credential and two choices, so index 0 is valid for each kind and the render
// test can use larger indexes as out of range. The second choice has quotes inside its variant to
// exercise escaping.
TypeTable table_with_records() {
  TypeTable table;
  table.structs.push_back(StructInfo{"Order", {{"qty", Ty::amount(), {}}}, {}, {}});
  table.credentials.push_back(CredentialInfo{"Badge", {}, {}, {}});
  table.choices.push_back(ChoiceTypeInfo{{"yes", "no"}, {}});
  table.choices.push_back(ChoiceTypeInfo{{"say \"hi\""}, {}});
  return table;
}

TEST(Ty, RenderEveryForm) {
  const TypeTable table = table_with_records();
  struct Case {
    std::string_view name;
    Ty ty;
    std::string_view text;
  };
  // An index the table does not hold renders as `choice#9` or `struct#7` instead of failing, so a
  // type can be printed even against the wrong table. Shares print `among ...` whatever their
  // party type is, so two types may render alike and still differ.
  const Case cases[] = {
      {"amount", Ty::amount(), "amount"},
      {"time", Ty::time(), "time"},
      {"duration", Ty::duration(), "duration"},
      {"hash", Ty::hash(), "hash"},
      {"text", Ty::text(), "text"},
      {"address", Ty::address(), "address"},
      {"bool", Ty::boolean(), "bool"},
      {"bytes", Ty::bytes(), "bytes"},
      {"pq_key", Ty::pq_key(), "pq_key"},
      {"choice", Ty::Choice{{0}}, "choice [\"yes\", \"no\"]"},
      {"choice with quotes", Ty::Choice{{1}}, "choice [\"say \\\"hi\\\"\"]"},
      {"choice out of range", Ty::Choice{{9}}, "choice#9"},
      {"struct", Ty::Struct{{0}}, "struct `Order`"},
      {"struct out of range", Ty::Struct{{7}}, "struct#7"},
      {"credential", Ty::Credential{{0}}, "credential `Badge`"},
      {"credential out of range", Ty::Credential{{1}}, "credential#1"},
      {"ciphertext", Ty::ciphertext(Ty::amount()), "ciphertext<amount>"},
      {"list", Ty::list(Ty::address()), "[address]"},
      {"map of lists", Ty::map(Ty::address(), Ty::list(Ty::amount())), "map<address, [amount]>"},
      {"priority queue", Ty::priority_queue(Ty::amount(), Ty::address(), Ordering::Max),
       "priority_queue<amount, address, Max>"},
      {"min queue", Ty::priority_queue(Ty::time(), Ty::text(), Ordering::Min), "priority_queue<time, text, Min>"},
      {"shares", Ty::shares(3, 5), "shares(3 of 5 among ...)"},
      {"shares ignore parties", Ty::Shares{3, 5, Ty::unknown()}, "shares(3 of 5 among ...)"},
      {"fn of nothing", Ty::fn({}, Ty::unit()), "() -> ()"},
      {"fn", Ty::fn({Ty::amount(), Ty::list(Ty::bytes())}, Ty::boolean()), "(amount, [bytes]) -> bool"},
      {"stdlib module", Ty::StdlibModule{StdlibModuleTag::FHEVerification}, "stdlib::FHEVerification"},
      {"msg", Ty::Namespace{Namespace::Msg}, "<Msg>"},
      {"block", Ty::Namespace{Namespace::Block}, "<Block>"},
      {"unit", Ty::unit(), "()"},
      {"unknown", Ty::unknown(), "<unknown>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ty.render(table), c.text);
  }
}

// These numbers belong to the order of alternatives in Ty::Node. Inserting one in the middle
// shifts those after it.
TEST(Ty, VariantNumbersFollowTheFixedOrder) {
  EXPECT_EQ(Ty::amount().variant_number(), 0u);
  EXPECT_EQ(Ty(Ty::Choice{}).variant_number(), 9u);
  EXPECT_EQ(Ty(Ty::Credential{}).variant_number(), 11u);
  EXPECT_EQ(Ty::ciphertext(Ty::amount()).variant_number(), Ty::kCiphertextIndex);
  EXPECT_EQ(Ty::fn({}, Ty::unit()).variant_number(), 17u);
  EXPECT_EQ(Ty::unknown().variant_number(), 21u);
  // With 22 alternatives the last number is 21, which is Unknown. A new alternative fails here
  // until the expected numbers are looked at again.
  EXPECT_EQ(std::variant_size_v<Ty::Node>, 22u);
}

// Equality goes down through nested types and includes the data beside them: queue order, share
// counts, the number of parameters and the result type. The same index in two kinds, Struct 0 and
// Credential 0, is not the same type.
TEST(Ty, StructuralEquality) {
  EXPECT_EQ(Ty::map(Ty::address(), Ty::list(Ty::amount())), Ty::map(Ty::address(), Ty::list(Ty::amount())));
  EXPECT_NE(Ty::map(Ty::address(), Ty::amount()), Ty::map(Ty::amount(), Ty::amount()));
  EXPECT_NE(Ty(Ty::Choice{{0}}), Ty(Ty::Choice{{1}}));
  EXPECT_NE(Ty(Ty::Struct{{0}}), Ty(Ty::Credential{{0}}));
  EXPECT_NE(Ty::priority_queue(Ty::amount(), Ty::amount(), Ordering::Max),
            Ty::priority_queue(Ty::amount(), Ty::amount(), Ordering::Min));
  EXPECT_NE(Ty::shares(3, 5), Ty::shares(3, 4));
  EXPECT_NE(Ty::fn({Ty::amount()}, Ty::unit()), Ty::fn({Ty::amount(), Ty::amount()}, Ty::unit()));
  EXPECT_NE(Ty::fn({Ty::amount()}, Ty::unit()), Ty::fn({Ty::amount()}, Ty::boolean()));
  // Unknown is an ordinary value to equality. It does not act as a wildcard that matches an
  // amount.
  EXPECT_NE(Ty::ciphertext(Ty::unknown()), Ty::ciphertext(Ty::amount()));
  EXPECT_EQ(Ty::unknown(), Ty::unknown());
}

TEST(Ty, CopiesShareOneNodeThatLivesAsLongAsAnyCopy) {
  // Held by pointer so that the original can be destroyed below while the values taken from it are
  // still in use.
  auto original = std::make_unique<Ty>(Ty::map(Ty::address(), Ty::list(Ty::amount())));
  Ty copy = *original;
  Ty assigned;
  assigned = copy;
  // Moving leaves the source Unknown, which the next line checks, so a moved-from type can still
  // be read.
  Ty moved = std::move(*original);
  EXPECT_TRUE(original->is_unknown()) << "a moved-from type is Unknown";
  original.reset();
  // Giving one copy a new value must leave the others with the old node; the next checks compare
  // them with a freshly built map.
  copy = Ty::text();
  EXPECT_EQ(assigned, Ty::map(Ty::address(), Ty::list(Ty::amount())));
  EXPECT_EQ(moved, assigned);
  // Self-assignment has to keep the value whole, which the next line checks two levels down at the
  // list's element.
  assigned = assigned;
  EXPECT_EQ(assigned.get_if<Ty::Map>()->value.get_if<Ty::List>()->element, Ty::amount());
  EXPECT_EQ(copy, Ty::text());
}

// A ciphertext passes through unchanged and anything else is wrapped once. Only the outermost
// layer counts: a list of ciphertexts is still a list, so it is wrapped.
TEST(Ty, WrapCiphertextNeverDoubles) {
  EXPECT_EQ(Ty::wrap_ciphertext(Ty::amount()), Ty::ciphertext(Ty::amount()));
  EXPECT_EQ(Ty::wrap_ciphertext(Ty::ciphertext(Ty::boolean())), Ty::ciphertext(Ty::boolean()));
  EXPECT_EQ(Ty::wrap_ciphertext(Ty::list(Ty::ciphertext(Ty::amount()))),
            Ty::ciphertext(Ty::list(Ty::ciphertext(Ty::amount()))));
}

TEST(Ty, DebugForms) {
  EXPECT_EQ(to_string(StructId{3}), "StructId(3)");
  EXPECT_EQ(to_string(CredentialId{0}), "CredentialId(0)");
  EXPECT_EQ(to_string(ChoiceTypeId{12}), "ChoiceTypeId(12)");
  EXPECT_EQ(to_string(StdlibModuleTag::PQKeys), "PQKeys");
  EXPECT_EQ(to_string(StdlibModuleTag::Testing), "Testing");
}

TEST(TypeTable, LocalsAndDeclsGrowWithUnknown) {
  TypeTable table;
  // Reading an id that was never set gives Unknown rather than an error, also from an empty table.
  EXPECT_EQ(table.local_ty(LocalId{0}), Ty::unknown());
  table.set_local(LocalId{5}, Ty::amount());
  // Setting id 5 in an empty table grows it to six entries, and the gap 0 to 4 reads as Unknown.
  ASSERT_EQ(table.locals.size(), 6u);
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(table.local_ty(LocalId{i}), Ty::unknown()) << i;
  EXPECT_EQ(table.local_ty(LocalId{5}), Ty::amount());
  EXPECT_EQ(table.local_ty(LocalId{6}), Ty::unknown());

  table.set_local(LocalId{2}, Ty::text());
  // A second write to an id replaces the first, and writing below the end does not change the
  // size.
  table.set_local(LocalId{2}, Ty::boolean());
  EXPECT_EQ(table.local_ty(LocalId{2}), Ty::boolean());
  EXPECT_EQ(table.locals.size(), 6u);

  table.set_decl(DeclId{1}, Ty::fn({}, Ty::unit()));
  EXPECT_EQ(table.decl_ty(DeclId{0}), Ty::unknown());
  EXPECT_EQ(table.decl_ty(DeclId{1}), Ty::fn({}, Ty::unit()));
  // An id past the end is read as Unknown, whereas ASSERT-style access by index would be out of
  // bounds.
  EXPECT_EQ(table.decl_ty(DeclId{40}), Ty::unknown());
}

TEST(TypeTable, ExpressionsByExactSpan) {
  TypeTable table;
  const diag::Span span{{0}, 4, 9};
  EXPECT_EQ(table.get_expr(span), std::nullopt);
  table.set_expr(span, Ty::amount());
  // The later type replaces the earlier one for the same span.
  table.set_expr(span, Ty::time());
  EXPECT_EQ(table.get_expr(span), Ty::time());
  // The key is the whole span: one byte less at the end, or another file with the same offsets,
  // finds nothing. Looking up a position inside an expression therefore does not work.
  EXPECT_EQ(table.get_expr(diag::Span{{0}, 4, 8}), std::nullopt);
  EXPECT_EQ(table.get_expr(diag::Span{{1}, 4, 9}), std::nullopt);
}

// Lifts are a plain sequence, so the order of recording is what a reader of the table gets.
TEST(TypeTable, LiftsKeepTheirOrder) {
  TypeTable table;
  table.record_lift({{{0}, 0, 1}, Ty::amount(), Ty::ciphertext(Ty::amount())});
  table.record_lift({{{0}, 5, 6}, Ty::boolean(), Ty::ciphertext(Ty::boolean())});
  ASSERT_EQ(table.lifts.size(), 2u);
  EXPECT_EQ(table.lifts[0].span.start, 0u);
  EXPECT_EQ(table.lifts[1].to, Ty::ciphertext(Ty::boolean()));
}

}  // namespace
}  // namespace zerlinth::types
