/*
 * Checks what an editor is shown for a program: its outline, the target of a name and its hover
 * text. Outline tests parse a source and hand the tree with the same text to collect_symbols;
 * definition and hover tests run analyze_front_end once and then query the result by byte offset.
 * Two annotated sources are shared. In them `^` marks a point and `[[ ]]` a range, each kind
 * numbered from 0 in text order and left out of the text that is analysed, so adding a marker
 * renumbers the later ones of its kind.
 */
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
  // The tree carries offsets and the symbols carry line positions, so the text passed here has to
  // be the one the tree was parsed from.
  const auto symbols = collect_symbols(*file, kToken.text());
  ASSERT_EQ(symbols.size(), 1u);
  const protocol::DocumentSymbol& construct = symbols[0];
  EXPECT_EQ(construct.name, "Coin");
  EXPECT_EQ(construct.detail, "token");
  EXPECT_EQ(construct.kind, 11);
  // The selection range covers the name alone, here the four bytes of `Coin`, and not the whole
  // construct.
  EXPECT_EQ(construct.selection_range, span_to_range(kToken.range(0).start, kToken.range(0).end, kToken.text()));
  ASSERT_TRUE(construct.children.has_value());

  struct Expected { std::string name, detail; int kind; };
  // Rows are in source order, because the loop below compares by index. Details are rendered from
  // the parsed declaration rather than copied: the source says `encrypted amount`, the outline
  // `encrypted<amount>`. Struct and error share kind 23 and differ only in their detail. A view
  // without a return type shows the bare word, one with a type adds an arrow, written as its UTF-8
  // bytes.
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
  // Stops the test on a count mismatch, since the loop indexes the children by the positions of
  // `expected`.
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
  // The kind follows the construct's keyword: `nft` gives 11 just as `token` does in the test
  // above, while `module` and `vault` have their own.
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

// Uses of every kind of name, with a parameter named like a field; ranges are the names the
// uses are bound to, points the uses.
const Annotated kVault(R"(vault Safe {
  field [[deposits]]: map<address, amount>
  field [[owner_count]]: amount
  [[Point]] { x: amount, y: amount }
  error [[TooSmall]](need: amount)
  event [[Deposited]](who: address, value: amount)
  action [[deposit]]([[owner_count]]: amount, at: ^Point) {
    let [[big]] = ^msg.value > ^owner_count
    if !^big { revert_with ^TooSmall(owner_count) }
    ^deposits[^caller] += msg.value
    emit ^Deposited(caller, msg.value)^
    ^unknown_name = 1
  }
  view total returns amount {
    ^owner_count
  }
}
)");

// The marker names of kVault, so that the cases read as what they point at.
enum VaultRange : std::size_t { Deposits, OwnerCountField, PointStruct, TooSmall, Deposited, Deposit, OwnerCountParam, Big };
// Values are marker numbers, so the order must be that of the `^` marks in kVault. DepositsUse,
// for example, is 5 because its mark is the sixth. EndOfEmit marks no name but the line end after
// the emit statement.
enum VaultPoint : std::size_t {
  PointUse, MsgUse, ParamUse, BigUse, TooSmallUse, DepositsUse, CallerUse, DepositedUse, EndOfEmit, Unresolved, FieldUseInView
};

// kVault assigns to `unknown_name`, which nothing declares, so a value here also shows that an
// unresolved name does not stop the front end.
std::optional<FrontEnd> vault_front_end() { return analyze_front_end(kVault.text()); }

TEST(CollectSymbols, DeclarationsAfterAReservedNameAreOutlined) {
  // `transfer` and `shares` are reserved words: each is reported and read as the name, so the
  // action's body does not end the construct and everything after it is still there.
  const std::string source =
      "vault V {\n  field shares: amount\n  action transfer(n: amount) {\n    let x = n\n  }\n"
      "  event Moved(n: amount)\n  view total returns amount { 1 }\n}\n";
  const auto file = parse_source(source);
  ASSERT_TRUE(file.has_value());
  const auto symbols = collect_symbols(*file, source);
  ASSERT_EQ(symbols.size(), 1u);
  ASSERT_TRUE(symbols[0].children.has_value());
  std::vector<std::string> names;
  for (const protocol::DocumentSymbol& child : *symbols[0].children) names.push_back(child.name);
  // Comparing the whole list checks order as well as presence: `Moved` and `total` stand after the
  // action whose name is reserved, and would be missing if its body had closed the vault.
  EXPECT_EQ(names, (std::vector<std::string>{"shares", "transfer", "Moved", "total"}));
}

TEST(FindDefinitionAt, FollowsTheBinding) {
  const auto front = vault_front_end();
  ASSERT_TRUE(front.has_value());
  const std::string& text = kVault.text();
  using Range = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  // Turns a marked declaration name into the expected answer, a pair of start and end byte offsets
  // covering just that name.
  const auto name = [](VaultRange n) { return Range{{kVault.range(n).start, kVault.range(n).end}}; };
  struct Case { std::string_view name; std::size_t offset; Range target; };
  // Inside the action `owner_count` means the parameter, which hides the field; in the view the
  // same word means the field. An offset within a word counts as the word: `deposits` plus 4 is
  // its `s`. `msg` plus 4 skips the dot and lands on `value`, which has no target. Rows using
  // text.find rely on the first occurrence, so an earlier `emit` or `+=` added to kVault would
  // move them.
  const Case cases[] = {
      {"field use", kVault.point(DepositsUse), name(Deposits)},
      {"inside the word", kVault.point(DepositsUse) + 4, name(Deposits)},
      {"field use in a view", kVault.point(FieldUseInView), name(OwnerCountField)},
      {"parameter named like a field", kVault.point(ParamUse), name(OwnerCountParam)},
      {"local", kVault.point(BigUse), name(Big)},
      {"error after revert_with", kVault.point(TooSmallUse), name(TooSmall)},
      {"event after emit", kVault.point(DepositedUse), name(Deposited)},
      {"struct used as a type", kVault.point(PointUse), name(PointStruct)},
      {"built-in word", kVault.point(CallerUse), std::nullopt},
      {"built-in namespace", kVault.point(MsgUse), std::nullopt},
      {"field name after a dot", kVault.point(MsgUse) + 4, std::nullopt},
      {"unresolved name", kVault.point(Unresolved), std::nullopt},
      {"a field's own name", kVault.range(Deposits).start, std::nullopt},
      {"a parameter's own name", kVault.range(OwnerCountParam).start, std::nullopt},
      {"the construct's name", text.find("Safe"), std::nullopt},
      {"a number", text.find("1\n"), std::nullopt},
      {"punctuation", text.find("+="), std::nullopt},
      {"keyword", text.find("emit"), std::nullopt},
      {"past the end of a line", kVault.point(EndOfEmit), std::nullopt},
      {"past the end", text.size(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty target means that no definition is returned, so built-ins, unresolved names and
    // declarations' own names are checked by the same comparison.
    EXPECT_EQ(find_definition_at(*front, text, static_cast<std::uint32_t>(c.offset)), c.target);
  }
}

TEST(FindHoverAt, ShowsWhatAUseIsBoundTo) {
  const auto front = vault_front_end();
  ASSERT_TRUE(front.has_value());
  const std::string& text = kVault.text();
  // Shared by the rows that fall back to the enclosing action: its own name, `value` after the
  // dot, the keyword, the punctuation and the line end.
  const std::string action = "**action** `deposit(owner_count: amount, at: Point)`";
  struct Case { std::string_view name; std::size_t offset; std::optional<std::string> hover; };
  // Hover and definition differ on purpose-built rows: a struct used as a type has a definition
  // but no hover, while a built-in has hover text but no definition. The local shows `bool`, a
  // type not written in the source but taken from the comparison that initialises it.
  const Case cases[] = {
      {"field use", kVault.point(DepositsUse), "**field** `deposits`: `map<address, amount>`"},
      {"field use in a view", kVault.point(FieldUseInView), "**field** `owner_count`: `amount`"},
      {"parameter use", kVault.point(ParamUse), "**parameter** `owner_count`: `amount`"},
      {"local use", kVault.point(BigUse), "**local** `big`: `bool`"},
      {"a local's own name", kVault.range(Big).start, "**local** `big`: `bool`"},
      {"event in emit", kVault.point(DepositedUse), "**event** `Deposited`"},
      {"error in revert_with", kVault.point(TooSmallUse), "**error** `TooSmall`"},
      {"built-in word", kVault.point(CallerUse),
       "**built-in** `caller`: `address` \xE2\x80\x94 the address that sent the current call (in a field "
       "initialiser, the deployer)"},
      {"built-in namespace", kVault.point(MsgUse),
       "**built-in** `msg` \xE2\x80\x94 the current call: `msg.sender`, `msg.value`, `msg.data`"},
      {"struct used as a type", kVault.point(PointUse), std::nullopt},
      {"unresolved name", kVault.point(Unresolved), std::nullopt},
      // Declaration names, and what is no name, show the declaration around as before.
      {"a field's own name", kVault.range(Deposits).start, "**field** `deposits`: `map<address, amount>`"},
      {"an action's own name", kVault.range(Deposit).start, action},
      {"a parameter's own name", kVault.range(OwnerCountParam).start, "**parameter** `owner_count`: `amount`"},
      {"field name after a dot", kVault.point(MsgUse) + 4, action},
      {"keyword", text.find("emit"), action},
      {"punctuation", text.find("+="), action},
      {"past the end of a line", kVault.point(EndOfEmit), action},
      {"the construct's name", text.find("Safe"), "**vault** `Safe`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_hover_at(*front, text, static_cast<std::uint32_t>(c.offset)), c.hover);
  }
}

TEST(FindHoverAt, DescribesTheDeclarationAround) {
  const auto front = analyze_front_end(kToken.text());
  ASSERT_TRUE(front.has_value());
  const std::string& text = kToken.text();
  struct Case { std::string_view name; std::size_t offset; std::optional<std::string> hover; };
  // No row here sits on a use of a name. Point 4 is the blank before `+ 1` in `move`, so the
  // action around it answers; `returns bool` lies in the header of `total`, past its name. Errors
  // and events show only their name, whereas actions list their parameters. Offset 0 is the first
  // letter of `token`, and gives nothing although that keyword opens the construct.
  const Case cases[] = {
      {"construct name", kToken.point(0) + 1, "**token** `Coin`"},
      {"field", kToken.range(1).start, "**field** `balances`: `map<address, encrypted<amount>>`"},
      {"struct", text.find("Point {"), std::nullopt},
      {"error", kToken.range(2).start, "**error** `NotEnough`"},
      {"event", kToken.range(3).start, "**event** `Moved`"},
      {"white space in an action body", kToken.point(4), "**action** `move(a: amount, b: address)`"},
      {"view with a return type", text.find("returns bool"), "**view** `total \xE2\x86\x92 bool`"},
      {"view without", kToken.range(6).start, "**view** `plain`"},
      {"before the construct", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_hover_at(*front, text, static_cast<std::uint32_t>(c.offset)), c.hover);
  }
}

TEST(AnalyzeFrontEnd, BindsAProgramWithErrorsAndNothingWithoutATree) {
  // A type error and an unresolved name do not keep the other names from being bound.
  const Annotated source(R"(counter C {
  field [[n]]: amount
  action a() {
    ^n = true + missing
  }
}
)");
  const auto front = analyze_front_end(source.text());
  ASSERT_TRUE(front.has_value());
  // The queried `n` is the target of the very assignment whose right side holds both errors, and
  // it still leads to the field.
  EXPECT_EQ(find_definition_at(*front, source.text(), source.point()),
            (std::optional<std::pair<std::uint32_t, std::uint32_t>>{{source.range().start, source.range().end}}));
  // Without a name after `token` there is no tree to bind, so the result is empty rather than a
  // front end with nothing in it.
  EXPECT_FALSE(analyze_front_end("token {").has_value());
}

TEST(ParseSource, NothingWhenTheHeaderIsBroken) {
  EXPECT_FALSE(parse_source("token {").has_value());
  // Empty text has no construct header either, unlike `module M {` with an empty body, which
  // parses and yields one symbol.
  EXPECT_FALSE(parse_source("").has_value());
}

}  // namespace
}  // namespace zerlinth::lsp
