#include "lsp/navigation.h"

#include <gtest/gtest.h>

#include "lsp/analysis.h"
#include "support/annotated.h"

namespace zerlinth::lsp {
namespace {

using testing::Annotated;

// One fixture for the outline, definitions and hovers; markers name the places the tests use.
const Annotated kToken(R"(token ^[[Coin]] {
  field [[balances]]: map<address, encrypted amount>
  field ^owner_count: amount
  Point { x: amount, y: amount }
  error [[NotEnough]](need: amount)
  event [[Moved]](sender: address, receiver: address)
  action [[move]](a: amount, b: address) {
    let p: Point = ^a + 1
    emit Moved(caller, b)
    ^balances[b] = a ^ + 1
  }
  view [[total]] returns bool {
    ^owner_count > 0
  }
  view [[plain]] {
    1
  }
}
)");

std::optional<parser::File> parse_fixture() { return parse_source(kToken.text()); }

TEST(CollectSymbols, OutlineOfAToken) {
  const auto file = parse_fixture();
  ASSERT_TRUE(file.has_value());
  const auto symbols = collect_symbols(*file, kToken.text());
  ASSERT_EQ(symbols.size(), 1u);
  const protocol::DocumentSymbol& construct = symbols[0];
  EXPECT_EQ(construct.name, "Coin");
  EXPECT_EQ(construct.detail, "token");
  EXPECT_EQ(construct.kind, 11);
  EXPECT_EQ(construct.selection_range, span_to_range(kToken.range(0).start, kToken.range(0).end, kToken.text()));
  ASSERT_TRUE(construct.children.has_value());

  struct Expected { std::string name, detail; int kind; };
  const std::vector<Expected> expected = {
      {"balances", "map<address, encrypted<amount>>", 8},
      {"owner_count", "amount", 8},
      {"Point", "struct", 23},
      {"NotEnough", "error", 23},
      {"Moved", "event", 24},
      {"move", "action(a: amount, b: address)", 6},
      {"total", "view \xE2\x86\x92 bool", 12},
      {"plain", "view", 12},
  };
  ASSERT_EQ(construct.children->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const protocol::DocumentSymbol& child = (*construct.children)[i];
    EXPECT_EQ(child.name, expected[i].name);
    EXPECT_EQ(child.detail, expected[i].detail);
    EXPECT_EQ(child.kind, expected[i].kind);
    EXPECT_FALSE(child.children.has_value());
  }
}

TEST(CollectSymbols, KindsAndEmptyBodies) {
  struct Case { std::string_view source; int kind; };
  const Case cases[] = {{"module M {\n}\n", 2}, {"vault V {\n}\n", 5}, {"nft N {\n}\n", 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto file = parse_source(c.source);
    ASSERT_TRUE(file.has_value());
    const auto symbols = collect_symbols(*file, c.source);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].kind, c.kind);
    // No declaration yields a symbol: the children are absent, not empty.
    EXPECT_FALSE(symbols[0].children.has_value());
  }
}

TEST(FindDefinitionAt, JumpsFromUsesToDeclarationNames) {
  const auto file = parse_fixture();
  ASSERT_TRUE(file.has_value());
  const std::string& text = kToken.text();
  const auto at = [&](std::size_t offset) { return find_definition_at(*file, text, static_cast<std::uint32_t>(offset)); };
  const auto balances = kToken.range(1);
  using Range = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

  EXPECT_EQ(at(kToken.point(3)), (Range{{balances.start, balances.end}})) << "use of a field";
  EXPECT_EQ(at(kToken.point(3) + 3), (Range{{balances.start, balances.end}})) << "inside the word";
  const auto owner_count = text.find("owner_count");
  EXPECT_EQ(at(kToken.point(5)), (Range{{static_cast<std::uint32_t>(owner_count),
                                         static_cast<std::uint32_t>(owner_count + 11)}}));
  const auto moved = kToken.range(3);
  EXPECT_EQ(at(text.find("Moved(caller")), (Range{{moved.start, moved.end}})) << "event use";

  EXPECT_EQ(at(balances.start), std::nullopt) << "the declaration's own name";
  EXPECT_EQ(at(kToken.point(0)), std::nullopt) << "the construct name";
  EXPECT_EQ(at(kToken.point(1)), std::nullopt) << "a field declaration's own name";
  EXPECT_EQ(at(text.find("Point {")), std::nullopt) << "structs are not targets";
  EXPECT_EQ(at(text.find("Point = ")), std::nullopt) << "a struct used as a type";
  EXPECT_EQ(at(kToken.point(2)), std::nullopt) << "an argument with no declaration of its name";
  EXPECT_EQ(at(text.find("0\n")), std::nullopt) << "a number";
  EXPECT_EQ(at(kToken.point(4)), std::nullopt) << "white space";
  EXPECT_EQ(at(text.find("= a")), std::nullopt) << "punctuation";
  EXPECT_EQ(at(kToken.point(3) + 8), std::nullopt) << "just after a name";
  EXPECT_EQ(at(text.size()), std::nullopt) << "past the end";
}

TEST(FindHoverAt, DescribesTheDeclarationAround) {
  const auto file = parse_fixture();
  ASSERT_TRUE(file.has_value());
  const std::string& text = kToken.text();
  struct Case { std::string_view name; std::size_t offset; std::optional<std::string> hover; };
  const Case cases[] = {
      {"construct name", kToken.point(0) + 1, "**token** `Coin`"},
      {"field", kToken.range(1).start, "**field** `balances`: `map<address, encrypted<amount>>`"},
      {"struct", text.find("Point {"), std::nullopt},
      {"error", kToken.range(2).start, "**error** `NotEnough`"},
      {"event", kToken.range(3).start, "**event** `Moved`"},
      {"inside an action body", kToken.point(2), "**action** `move(a: amount, b: address)`"},
      {"view with a return type", kToken.point(5), "**view** `total \xE2\x86\x92 bool`"},
      {"view without", kToken.range(6).start, "**view** `plain`"},
      {"before the construct", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_hover_at(*file, text, static_cast<std::uint32_t>(c.offset)), c.hover);
  }
}

TEST(ParseSource, NothingWhenTheHeaderIsBroken) {
  EXPECT_FALSE(parse_source("token {").has_value());
  EXPECT_FALSE(parse_source("").has_value());
}

}  // namespace
}  // namespace zerlinth::lsp
