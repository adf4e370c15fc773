// ERC-721, ERC-8231 and the amnesia ceremony: shadowing, the ceremony's threshold rule and
// the checks `mint` makes before it mints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/print.h"
#include "synthesized.h"

namespace zerlinth::stdlib {
namespace {

using testing::described;
using testing::function_names;
using testing::synthesize_source;

// Builds the complete line that `described` gives for the shadowing warning, code and severity
// included, so a change to the wording has to be made here too.
std::string shadowed(std::string_view name) {
  return "E602 warning: synthesized `" + std::string(name) +
         "` skipped — user's declaration shadows it; verify it conforms to the standard signature";
}

TEST(Shadowing, EachSynthesizerSkipsOrRefusesAUserFunction) {
  // Differs from the permissive options in this one flag, so a difference between two rows with
  // the same source comes from the mode alone.
  StdlibOptions strict = StdlibOptions::deep_check();
  strict.permissive = false;
  struct Case {
    std::string name;
    std::string source;
    StdlibOptions options;
    // Only the first diagnostic is compared; a row says nothing about later ones.
    std::string first_diagnostic;
    // Compared as a whole and in order, so it fixes both which functions are synthesized and the
    // order in which they are appended.
    std::vector<std::string> functions;  // after synthesis, the user's first
  };
  const std::string nft =
      "nft N {\n  symbol: \"N\"\n  minted: amount\n  action mint(holder: address, id: amount) {\n    minted += id\n  }\n}\n";
  const std::string registry = "registry R {\n  n: amount\n  action update_key() {\n    n += 1\n  }\n}\n";
  const std::string ceremony =
      "ceremony C {\n  n: amount\n  action setup() {\n    n += 1\n  }\n  on_destroy {\n  }\n}\n";
  // There are three outcomes. A skipped function gives warning E602 and the rest of the surface is
  // still added: the user's `mint` leads the list and no second one stands between
  // `supportsInterface` and `burn`. An `approve` with the wrong parameters gives error E612, yet
  // the other functions still follow. In strict mode the nft and registry rows stop with E601 and
  // keep only the user's function, whereas the ceremony merely warns. `safeTransferFrom` is listed
  // twice because functions are listed by name and it has two overloads.
  const Case cases[] = {
      {"nft, permissive", nft, StdlibOptions::deep_check(), shadowed("mint"),
       {"mint", "name", "symbol", "tokenURI", "balanceOf", "ownerOf", "getApproved", "isApprovedForAll", "approve",
        "setApprovalForAll", "transferFrom", "safeTransferFrom", "safeTransferFrom", "supportsInterface", "burn"}},
      {"nft, an approve of another signature is refused in every mode",
       "nft N {\n  symbol: \"N\"\n  n: amount\n  action approve(id: amount) {\n    n = id\n  }\n}\n",
       StdlibOptions::deep_check(),
       "E612 error: function `approve` is declared as `approve(uint256)`, but ERC-721 needs `approve(address,uint256)`",
       {"approve", "name", "symbol", "tokenURI", "balanceOf", "ownerOf", "getApproved", "isApprovedForAll",
        "setApprovalForAll", "transferFrom", "safeTransferFrom", "safeTransferFrom", "supportsInterface", "mint",
        "burn"}},
      {"nft, a mint of any signature is the program's own",
       "nft N {\n  symbol: \"N\"\n  n: amount\n  action mint(art: hash) {\n    n += 1\n  }\n}\n",
       StdlibOptions::deep_check(), shadowed("mint"),
       {"mint", "name", "symbol", "tokenURI", "balanceOf", "ownerOf", "getApproved", "isApprovedForAll", "approve",
        "setApprovalForAll", "transferFrom", "safeTransferFrom", "safeTransferFrom", "supportsInterface", "burn"}},
      {"nft, strict", nft, strict, "E601 error: user-declared function `mint` conflicts with ERC-20 synthesis",
       {"mint"}},
      {"registry, permissive", registry, StdlibOptions::deep_check(), shadowed("update_key"),
       {"update_key", "is_registered", "key_of", "algorithm_id", "register", "revoke"}},
      {"registry, strict", registry, strict,
       "E601 error: user-declared function `update_key` conflicts with ERC-20 synthesis", {"update_key"}},
      {"ceremony, strict still only warns", ceremony, strict, shadowed("setup"),
       {"setup", "on_destroy", "submit_share", "finalize", "destroy", "phase", "session_id", "is_destroyed",
        "owner"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = synthesize_source(c.source, c.options);
    ASSERT_TRUE(result.has_value());
    // Must be fatal, since the next line takes the front of the list.
    ASSERT_FALSE(result->diagnostics.empty());
    EXPECT_EQ(described(result->diagnostics).front(), c.first_diagnostic);
    EXPECT_EQ(function_names(result->module), c.functions);
  }
}

TEST(Ceremony, AnInvalidThresholdStopsAfterTheFields) {
  const std::string help = "set `threshold` to a value between 1 and the declared number of `guardians` (inclusive)";
  struct Case {
    std::string metadata;
    std::string message;
  };
  // The second row declares no guardians, so its message has only the lower bound. The third
  // declares no threshold, which then counts as 1, and 1 <= 0 fails.
  const Case cases[] = {
      {"threshold: 6\n  guardians: 5",
       "ceremony `threshold` = 6 is invalid; it must satisfy 1 <= threshold <= guardians (5)"},
      {"threshold: 0", "ceremony `threshold` = 0 is invalid; it must be at least 1"},
      {"guardians: 0", "ceremony `threshold` = 1 is invalid; it must satisfy 1 <= threshold <= guardians (0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metadata);
    auto result = synthesize_source("ceremony C {\n  " + c.metadata + "\n  on_destroy {\n  }\n}\n");
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->diagnostics.size(), 1u);
    const auto& d = result->diagnostics.front();
    EXPECT_EQ(described(result->diagnostics).front(), "E611 error: " + c.message);
    EXPECT_EQ(d.help, help);
    // The diagnostic covers the whole module and not the offending metadata line.
    EXPECT_EQ(d.span, result->module.span);
    // `lowered` is the module before synthesis and serves as the baseline. The four ceremony
    // fields are added before the threshold is checked and stay in place, while functions, events
    // and errors keep their lowered counts.
    EXPECT_EQ(result->module.fields.size(), result->lowered.fields.size() + 4);
    EXPECT_EQ(result->module.functions.size(), result->lowered.functions.size());
    EXPECT_EQ(result->module.events.size(), result->lowered.events.size());
    EXPECT_EQ(result->module.errors.size(), result->lowered.errors.size());
  }
}

TEST(Ceremony, WithoutMetadataFinalizeNeedsOneShare) {
  auto result = synthesize_source("ceremony C {\n  on_destroy {\n  }\n}\n");
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->diagnostics.empty());
  const ir::IrFunction* finalize = testing::function_named(result->module, "finalize");
  ASSERT_NE(finalize, nullptr);
  const std::string text = ir::print_function(*finalize);
  // With no `threshold` given the default of 1 applies, and it has to appear in the body of
  // `finalize` as a constant of type `amount`. The printed function is attached to show what was
  // there instead.
  EXPECT_NE(text.find("Integer(1): amount"), std::string::npos) << text;
}

// `mint` may be called by the deployer only, and never mints to the zero address: the
// deployer's assertion comes first, then the receiver check, then the already-minted check.
TEST(Erc721, MintChecksTheDeployerThenTheReceiver) {
  auto result = synthesize_source("nft N {\n  symbol: \"N\"\n}\n");
  ASSERT_TRUE(result.has_value());
  const ir::IrFunction* mint = testing::function_named(result->module, "mint");
  ASSERT_NE(mint, nullptr);
  ASSERT_EQ(mint->params.size(), 2u);
  const ir::Value to = mint->params[0].value;

  const ir::IrBlock& entry = mint->blocks.front();
  std::vector<ir::Opcode::Kind> kinds;
  for (const ir::Instr& instr : entry.instrs) kinds.push_back(instr.opcode.kind());
  // The list is exact, so an instruction added to the entry block, such as a storage read ahead of
  // the checks, fails the test. The zero address has no entry because it is a constant value and
  // not the result of an instruction.
  EXPECT_EQ(kinds, (std::vector<ir::Opcode::Kind>{ir::Opcode::LoadCaller, ir::Opcode::LoadDeployer, ir::Opcode::Eq,
                                                  ir::Opcode::Assert, ir::Opcode::Ne}));
  const ir::Instr& caller_is_deployer = entry.instrs[2];
  // The kinds alone would not show what is compared. Following the result values proves that `Eq`
  // takes the caller and the deployer, and the next line that `Assert` tests that very result.
  EXPECT_EQ(caller_is_deployer.operands, (std::vector<ir::Value>{*entry.instrs[0].result, *entry.instrs[1].result}));
  EXPECT_EQ(entry.instrs[3].operands, std::vector<ir::Value>{*caller_is_deployer.result});
  const ir::Instr& receiver_check = entry.instrs[4];
  ASSERT_EQ(receiver_check.operands.size(), 2u);
  // The comparison is `to != zero`, so a true condition means a usable receiver. That is why the
  // refusal is looked up in `else_block` below and the normal path in `then_block`.
  EXPECT_EQ(receiver_check.operands[0], to);
  // Constants are found through the function's value table, and the constant must be the
  // `ZeroAddress` kind.
  const ir::ValueInfo* zero = mint->info_of(receiver_check.operands[1]);
  ASSERT_NE(zero, nullptr);
  ASSERT_NE(zero->get_if<ir::ValueInfo::Const>(), nullptr);
  EXPECT_EQ(*zero->get_if<ir::ValueInfo::Const>()->constant, ir::IrConstant(ir::IrConstant::ZeroAddress{}));

  const auto* branch = entry.terminator.get_if<ir::Terminator::Branch>();
  ASSERT_NE(branch, nullptr);
  // Ties the branch to the receiver check; without this, a branch on some other value would also
  // pass.
  EXPECT_EQ(branch->cond, *receiver_check.result);
  const ir::IrBlock* refused = mint->find_block(branch->else_block);
  ASSERT_NE(refused, nullptr);
  ASSERT_NE(refused->terminator.get_if<ir::Terminator::RevertWith>(), nullptr);
  EXPECT_EQ(refused->terminator.get_if<ir::Terminator::RevertWith>()->error, "InvalidReceiver");
  // Only past both checks does `mint` look at the token's owner.
  const ir::IrBlock* accepted = mint->find_block(branch->then_block);
  ASSERT_NE(accepted, nullptr);
  const auto* minted_branch = accepted->terminator.get_if<ir::Terminator::Branch>();
  ASSERT_NE(minted_branch, nullptr);
  // Here too the false side is the refusal, so the condition holds while the token is still
  // unminted.
  const ir::IrBlock* already = mint->find_block(minted_branch->else_block);
  ASSERT_NE(already, nullptr);
  EXPECT_EQ(already->terminator.get_if<ir::Terminator::RevertWith>()->error, "TokenAlreadyMinted");
}

}  // namespace
}  // namespace zerlinth::stdlib
