/*
 * Pins the grammar of types and the positions of type nodes. Most tests go through `type_text`,
 * which declares a field of the given type in a module and returns the printed type, or `<error>`
 * followed by all diagnostics. The closing `>` gets the most attention, because two of them in a
 * row look like a shift operator. The span tests read the field's type node directly.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "support/annotated.h"

namespace zerlinth::parser {
namespace {

using testing::parse_text;
using testing::type_text;

// `ciphertext<amount>` and `encrypted amount` print the same tree, so a printed type does not show
// which spelling was used. In `shares`, a first count larger than the second parses without a
// diagnostic.
TEST(Types, EveryForm) {
  struct Case {
    std::string_view source, tree;
  };
  const Case cases[] = {
      {"amount", "amount"},
      {"time", "time"},
      {"duration", "duration"},
      {"hash", "hash"},
      {"text", "text"},
      {"address", "address"},
      {"choice", "choice"},
      {"pq_key", "pq_key"},
      {"bytes", "bytes"},
      {"bool", "bool"},
      {"Ballot", "Ballot"},
      {"encrypted amount", "(encrypted amount)"},
      {"ciphertext<amount>", "(encrypted amount)"},
      {"[address]", "(list address)"},
      {"map<address, [amount]>", "(map address (list amount))"},
      {"priority_queue<time, address, min>", "(priority_queue time address min)"},
      {"shares(5 of 3 among guardians)", "(shares 5 3 guardians)"},
      {"encrypted encrypted bool", "(encrypted (encrypted bool))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(type_text(c.source), c.tree);
  }
}

// A type that breaks off gives its own diagnostic and then E024 from the field around it. With one
// closer too many the type is already complete, so the complaint comes from the field's terminator
// and E024 is absent. The row without a closer reports a newline, since an open `<` does not hide
// line breaks as `(` and `[` do. 4294967296 is one more than a u32 can hold.
TEST(Types, Errors) {
  struct Case {
    std::string_view name, source, expected;
  };
  const Case cases[] = {
      {"ordering", "priority_queue<time, address, largest>",
       "<error> E020 expected `max` or `min`, got identifier `largest` "
       "E024 malformed field declaration: could not parse type"},
      {"shares count beyond u32", "shares(4294967296 of 3 among guardians)",
       "<error> E029 malformed `shares(...)` type: value exceeds u32 range "
       "E024 malformed field declaration: could not parse type"},
      {"shares needs of", "shares(5 from 3 among guardians)",
       "<error> E020 expected `of`, got `from` E024 malformed field declaration: could not parse type"},
      {"no type", "[123]", "<error> E020 expected a type, got an integer literal "
                         "E024 malformed field declaration: could not parse type"},
      {"one closer too many", "map<address, amount>>",
       "<error> E030 expected statement terminator (newline, `;`, or `}`), got `>`"},
      {"missing closer", "map<address, amount",
       "<error> E020 expected `>`, got newline E024 malformed field declaration: could not parse type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type_text(c.source), c.expected);
  }
}

// `>>` closing two generic types at once is split into two `>`; in expressions it stays a
// shift.
TEST(Types, DoubleCloserSplitsIntoTwo) {
  // `spaced` is the same type with blanks that keep neighbouring closers apart, so it never needs
  // a split.
  struct Case {
    std::string_view joined, spaced;
  };
  // Two rows have `]` or `,` after the inner `>` and hold no `>>`; they check that an ordinary
  // closer still works there. The row with three closers needs all of them told apart.
  const Case cases[] = {
      {"map<address, map<address, amount>>", "map<address, map<address, amount> >"},
      {"map<address, ciphertext<amount>>", "map<address, ciphertext<amount> >"},
      {"map<address, [map<address, amount>]>", "map<address, [map<address, amount> ]>"},
      {"map<hash, map<address, map<address, amount>>>", "map<hash, map<address, map<address, amount> > >"},
      {"priority_queue<time, map<address, amount>, max>", "priority_queue<time, map<address, amount> , max>"},
      {"ciphertext<ciphertext<amount>>", "ciphertext<ciphertext<amount> >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined);
    const std::string joined = type_text(c.joined);
    // Without this check, two spellings that failed with the same text would count as equal.
    EXPECT_EQ(joined.find("<error>"), std::string::npos) << joined;
    EXPECT_EQ(joined, type_text(c.spaced));
  }
}

TEST(Types, SplitCloserSpansAreExact) {
  // The inner map ends at the first byte of `>>`, the outer one at the second.
  zerlinth::testing::Annotated src("module M {\nf: [[map<address, [[map<address, amount>]]>]]\n}");
  // Offsets in this text: the inner map runs from 27 to 47, the outer from 14 to 48, and the `>>`
  // from 46 to 48.
  const auto parsed = parse_text(src.text());
  ASSERT_TRUE(parsed.diags.empty());
  const Type& outer = parsed.file->top_level.decls[0].get<FieldDecl>().ty;
  EXPECT_EQ(outer.span(), src.range(1));
  EXPECT_EQ(std::get<MapType>(outer.node).value->span(), src.range(0));
}

// The closing `>` is outside the span of a `ciphertext<...>` type: here it covers 14 to 31 and the
// `>` is at 31. A map's span, by contrast, includes its closer.
TEST(Types, EncryptedSpanEndsWithInnerType) {
  zerlinth::testing::Annotated src("module M {\nf: [[ciphertext<amount]]>\ng: [[encrypted amount]]\n}");
  const auto parsed = parse_text(src.text());
  ASSERT_TRUE(parsed.diags.empty());
  const auto& decls = parsed.file->top_level.decls;
  EXPECT_EQ(decls[0].get<FieldDecl>().ty.span(), src.range(0));
  EXPECT_EQ(decls[1].get<FieldDecl>().ty.span(), src.range(1));
}

}  // namespace
}  // namespace zerlinth::parser
