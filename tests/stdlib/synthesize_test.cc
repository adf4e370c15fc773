/*
 * Runs small source texts through the driver and then through `lower_stdlib`, and checks the
 * resulting module and its diagnostics. `synthesize_source` hands back the module from before
 * synthesis beside the one after it, so pass-through cases can compare the two printed forms and
 * the soundness test can tell where the appended functions begin. Diagnostics are compared as
 * whole ordered lists, so an extra warning or a changed order fails a case. A source that does not
 * lower yields no result, which is why each test asserts `has_value()` before it dereferences.
 */
#include "stdlib/synthesize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/print.h"
#include "synthesized.h"
#include "well_formed.h"

namespace zerlinth::stdlib {
namespace {

using testing::described;
using testing::function_named;
using testing::function_names;
using testing::synthesize_source;

// These hold the full text `described` builds, code and severity included, so a reworded message
// has to be changed here too.
const std::string kMissingSymbol = "E601 warning: token construct missing `symbol` metadata — using default";
const std::string kMissingDecimals = "E601 warning: token construct missing `decimals` metadata — using default";
const std::string kEmptySymbol = "E610 warning: token `symbol` is empty — wallets may display as \"Unknown\"";

// Starts from the same `deep_check()` options the other tests default to, so a difference in
// outcome comes from the `permissive` switch alone.
StdlibOptions with_permissive(bool permissive) {
  StdlibOptions options = StdlibOptions::deep_check();
  options.permissive = permissive;
  return options;
}

// The constant a view without branches returns, or nothing.
std::optional<ir::IrConstant> returned_constant(const ir::IrFunction& function) {
  // Looks at the first block alone: a view that branches and returns from a later block gives
  // nothing, as does a `Return` without a value.
  const auto* ret = function.blocks.front().terminator.get_if<ir::Terminator::Return>();
  if (ret == nullptr || !ret->value) return std::nullopt;
  // The terminator holds a value, not the constant itself, so the constant is found through what
  // the function records about that value. A returned value recorded as something other than
  // `Const` falls through to nothing.
  const ir::ValueInfo* info = function.info_of(*ret->value);
  if (info == nullptr) return std::nullopt;
  if (const auto* constant = info->get_if<ir::ValueInfo::Const>()) return *constant->constant;
  return std::nullopt;
}

// The first field with this name, or null. The pointer goes into `module.fields`, so it is valid
// only while that module lives and its field list is unchanged.
const ir::IrField* field_named(const ir::IrModule& module, std::string_view name) {
  for (const ir::IrField& field : module.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

TEST(TokenMetadata, WarningsDefaultsAndSupply) {
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> diagnostics;
    // Left out in a row, this means the `total_supply` field must exist but carry no initial
    // value.
    std::optional<ir::IrConstant> total_supply_init = std::nullopt;
  };
  // The 30 and 31 rows pin the boundary at which E609 starts. A symbol that is missing or not text
  // warns twice, because the default put in its place is itself empty, while a literal `""` warns
  // once. Of the supply forms, `1000 to deployer` alone becomes an initial value, and it gives way
  // to the user's own `total_supply: amount = 7`.
  const Case cases[] = {
      {"no metadata: symbol, then empty symbol, then decimals", "", {kMissingSymbol, kEmptySymbol, kMissingDecimals}},
      {"decimals 30 is accepted", "symbol: \"S\"\n  decimals: 30", {}},
      {"decimals 31 is unusual", "symbol: \"S\"\n  decimals: 31",
       {"E609 warning: decimals = 31 is unusual (expected 0..=18)"}},
      {"decimals not an integer", "symbol: \"S\"\n  decimals: \"six\"", {kMissingDecimals}},
      {"symbol not text", "symbol: 5\n  decimals: 6", {kMissingSymbol, kEmptySymbol}},
      {"empty symbol", "symbol: \"\"\n  decimals: 6", {kEmptySymbol}},
      {"supply to deployer", "symbol: \"S\"\n  decimals: 6\n  supply: 1000 to deployer", {},
       ir::IrConstant::integer(1000)},
      {"supply to owner is ignored", "symbol: \"S\"\n  decimals: 6\n  supply: 1000 to owner", {}},
      {"plain supply is ignored", "symbol: \"S\"\n  decimals: 6\n  supply: 1000", {}},
      {"the user's own initial supply stays",
       "symbol: \"S\"\n  decimals: 6\n  supply: 1000 to deployer\n  total_supply: amount = 7", {},
       ir::IrConstant::integer(7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = synthesize_source("token T {\n  " + c.body + "\n}\n");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(described(result->diagnostics), c.diagnostics);
    // Metadata warnings point at the whole module, not at the line holding the bad entry.
    for (const auto& d : result->diagnostics) EXPECT_EQ(d.span, result->module.span);
    const ir::IrField* total_supply = field_named(result->module, "total_supply");
    ASSERT_NE(total_supply, nullptr);
    // Compares optionals, so a supply that was to be ignored fails here if it still set an initial
    // value.
    EXPECT_EQ(total_supply->init, c.total_supply_init);
  }
}

// With an empty body, `name` comes from the declared token name and the other two from defaults,
// so this ties the defaults behind the warnings to what a caller of the views receives.
TEST(TokenMetadata, DefaultsReachTheViews) {
  auto result = synthesize_source("token Plain {\n}\n");
  ASSERT_TRUE(result.has_value());
  struct Row { std::string view; ir::IrConstant value; };
  const Row rows[] = {
      {"decimals", ir::IrConstant::integer(18)},
      {"name", ir::IrConstant::Text{"Plain"}},
      {"symbol", ir::IrConstant::Text{""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.view);
    const ir::IrFunction* view = function_named(result->module, row.view);
    ASSERT_NE(view, nullptr);
    // A view that does not return a plain constant yields an empty optional, which equals no row
    // value and so fails.
    EXPECT_EQ(returned_constant(*view), row.value);
  }
}

TEST(Conflicts, PermissiveOffStopsAtTheFirstListedName) {
  // `name` is declared first but `totalSupply` comes first in the synthesized list.
  const std::string source =
      "token T {\n  view name() returns text { \"mine\" }\n  view totalSupply() returns amount { 5 }\n}\n";
  auto result = synthesize_source(source, with_permissive(false));
  // The result is present even though synthesis reports an error: an empty one means the source
  // itself did not lower.
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->diagnostics.size(), 1u);
  const auto& conflict = result->diagnostics.front();
  // Both user functions clash, yet one error is expected: the check ends at the first clash in
  // synthesis order.
  EXPECT_EQ(described(result->diagnostics),
            std::vector<std::string>{"E601 error: user-declared function `totalSupply` conflicts with ERC-20 synthesis"});
  EXPECT_EQ(conflict.help, "rename the function or enable permissive mode to skip synthesis for this name");
  EXPECT_EQ(conflict.span, result->module.span);
  // An error must leave nothing half-added, so the module still prints as it did before synthesis.
  EXPECT_EQ(ir::print_module(result->module), ir::print_module(result->lowered));
}

TEST(Conflicts, PermissiveSkipsEachShadowedNameAndKeepsTheRest) {
  const std::string source =
      "token T {\n  symbol: \"S\"\n  decimals: 6\n  view name() returns text { \"mine\" }\n"
      "  view totalSupply() returns amount { 5 }\n}\n";
  auto result = synthesize_source(source, with_permissive(true));
  ASSERT_TRUE(result.has_value());
  // Warnings follow the synthesized list, not the source, hence `totalSupply` before `name`.
  EXPECT_EQ(described(result->diagnostics),
            (std::vector<std::string>{
                "E602 warning: synthesized `totalSupply` skipped — user's declaration shadows it; verify it conforms "
                "to the standard signature",
                "E602 warning: synthesized `name` skipped — user's declaration shadows it; verify it conforms to the "
                "standard signature",
            }));
  // The user's two functions keep their places at the front and the seven that are not shadowed
  // follow, nine in all.
  EXPECT_EQ(function_names(result->module),
            (std::vector<std::string>{"name", "totalSupply", "balanceOf", "transfer", "transferFrom", "approve",
                                      "allowance", "decimals", "symbol"}));
  // Skipping `totalSupply` and `name` removes just those functions; the fields, events and errors
  // are still added in full.
  EXPECT_EQ(result->module.fields.size(), 3u);
  EXPECT_EQ(result->module.events.size(), 2u);
  EXPECT_EQ(result->module.errors.size(), 2u);
}

TEST(Fields, AUserFieldOfAnotherTypeIsReused) {
  auto result = synthesize_source("token T {\n  symbol: \"S\"\n  decimals: 6\n  balances: map<address, bool>\n}\n");
  ASSERT_TRUE(result.has_value());
  const ir::IrField* balances = field_named(result->module, "balances");
  ASSERT_NE(balances, nullptr);
  // `balances` is the one field the source declares, so the front of the lowered list is the
  // user's own field with its original type.
  EXPECT_EQ(balances->ty, result->lowered.fields.front().ty);
  EXPECT_EQ(balances->id.index, 0u);
  // The user's field stands in for the synthesized one: a second `balances` beside it would make
  // four.
  EXPECT_EQ(result->module.fields.size(), 3u);
  // `balanceOf` reads the user's field, at the user's type.
  const ir::IrFunction* balance_of = function_named(result->module, "balanceOf");
  ASSERT_NE(balance_of, nullptr);
  // Expects the load of the global to open the entry block; an instruction placed before it would
  // break this test.
  const ir::Instr& load = balance_of->blocks.front().instrs.front();
  ASSERT_NE(load.opcode.global(), nullptr);
  EXPECT_EQ(load.opcode.global()->index, 0u);
  EXPECT_EQ(balance_of->type_of(*load.result), balances->ty);
}

TEST(Dispatch, KindsWithoutASynthesizerPassThrough) {
  // Each options value turns off a single switch, so a row shows the effect of that switch and no
  // other.
  StdlibOptions nft_off = StdlibOptions::deep_check();
  nft_off.erc721 = false;
  StdlibOptions registry_off = StdlibOptions::deep_check();
  registry_off.erc8231 = false;
  StdlibOptions ceremony_off = StdlibOptions::deep_check();
  ceremony_off.amnesia_ceremony = false;
  StdlibOptions confidential_off = StdlibOptions::deep_check();
  confidential_off.erc8227 = false;
  StdlibOptions plain_off = StdlibOptions::deep_check();
  plain_off.erc20 = false;
  // Begins with a space because each row puts the construct's kind in front of it.
  const std::string e606 = " standard-interface synthesis not yet implemented — passing construct through unchanged";
  struct Case {
    std::string source;
    StdlibOptions options;
    std::vector<std::string> diagnostics;
  };
  // `ballot`, `vault` and `bridge` warn even with the `deep_check()` options, and `nft` and
  // `registry` warn once switched off. A ceremony, either kind of token with its switch off, and a
  // plain `counter` pass through silently.
  const Case cases[] = {
      {"ballot B {\n}\n", StdlibOptions::deep_check(), {"E606 warning: ballot" + e606}},
      {"vault V {\n}\n", StdlibOptions::deep_check(), {"E606 warning: vault" + e606}},
      {"bridge G {\n}\n", StdlibOptions::deep_check(), {"E606 warning: bridge" + e606}},
      {"nft N {\n}\n", nft_off, {"E606 warning: nft" + e606}},
      {"registry R {\n}\n", registry_off, {"E606 warning: registry" + e606}},
      {"ceremony C {\n  on_destroy {\n  }\n}\n", ceremony_off, {}},
      {"confidential token T {\n}\n", confidential_off, {}},
      {"token T {\n}\n", plain_off, {}},
      {"counter K {\n  hits: amount\n  action hit() {\n    hits += 1\n  }\n}\n", StdlibOptions::deep_check(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto result = synthesize_source(c.source, c.options);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(described(result->diagnostics), c.diagnostics);
    for (const auto& d : result->diagnostics) EXPECT_EQ(d.span, result->module.span);
    EXPECT_EQ(ir::print_module(result->module), ir::print_module(result->lowered));
  }
}

TEST(Dispatch, AConfidentialTokenGetsTheEncryptedSurface) {
  auto result = synthesize_source("confidential token T {\n  symbol: \"S\"\n  decimals: 6\n}\n");
  ASSERT_TRUE(result.has_value());
  // The exact list also fixes the order: encrypted operations first, then the four plain views.
  EXPECT_EQ(function_names(result->module),
            (std::vector<std::string>{"transferEncrypted", "balanceOfEncrypted", "transferFromEncrypted",
                                      "approveEncrypted", "allowanceEncrypted", "totalSupply", "decimals", "symbol",
                                      "name"}));
  EXPECT_EQ(function_named(result->module, "transfer"), nullptr);
}

TEST(Validity, EverySynthesizedFunctionIsSound) {
  // The third source shadows `approve` under the default options, so it also needs that clash not
  // to stop synthesis, as it would with permissive off.
  const std::string sources[] = {
      "token T {\n}\n",
      "confidential token T {\n}\n",
      "token T {\n  symbol: \"S\"\n  view approve() returns bool { true }\n}\n",
      "nft N {\n}\n",
      "registry R {\n}\n",
      "ceremony C {\n  on_destroy {\n  }\n}\n",
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    auto result = synthesize_source(source);
    ASSERT_TRUE(result.has_value());
    // Guards the next check: `problems_of` looks closely at functions from the lowered count on,
    // and with none appended that part would pass without testing anything.
    EXPECT_GT(result->module.functions.size(), result->lowered.functions.size());
    EXPECT_EQ(testing::problems_of(result->module, result->lowered.functions.size()), std::vector<std::string>{});
    for (std::size_t i = 0; i < result->module.functions.size(); ++i) {
      // A function's `index` must equal its position, for the user's functions and the appended
      // ones alike, and its entry must be block 0.
      EXPECT_EQ(result->module.functions[i].index, i);
      EXPECT_EQ(result->module.functions[i].entry.index, 0u);
    }
  }
}

}  // namespace
}  // namespace zerlinth::stdlib
