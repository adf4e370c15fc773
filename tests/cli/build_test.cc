/*
 * Tests the parts behind the `build` and `asm` commands: option parsing, the bytecode listing, the
 * storage layout, the set of output files and the summary line. Inputs are built by hand in
 * memory, so no contract is compiled, and results are compared with literal text or parsed JSON.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/asm_listing.h"
#include "cli/build_files.h"
#include "cli/options.h"

namespace zerlinth::cli {
namespace {

TEST(BuildOptions, AcceptedAndRefusedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    // The text also picks the branch in the loop below: a refusal must match it word for word.
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {{"build", "a.zl"}, ""},
      {{"build", "-", "-o", "out", "-O0", "--lint"}, ""},
      {{"asm", "-O0", "a.zl"}, ""},
      {{"build", "a.zl", "b.zl"}, "this command takes exactly one file"},
      {{"build"}, "this command takes exactly one file"},
      {{"build", "a.zl", "-o"}, "option `-o` needs a directory"},
      {{"build", "a.zl", "-o", ""}, "option `-o` needs a directory"},
      {{"asm", "a.zl", "-o", "d"}, "`-o` applies to `build` only"},
      {{"check", "a.zl", "--lint"}, "`--lint` applies to `build` only"},
      {{"ir", "a.zl", "-O0"}, "`-O0` applies to `build` and `asm` only"},
      {{"build", "a.zl", "-O2"}, "unknown option `-O2`"},
      {{"asm", "--format", "json", "a.zl"}, "`--format json` applies to `check` and `lint` only"},
  };
  for (const Case& c : cases) {
    // The second word is optional because one case is `build` alone.
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    auto parsed = parse_options(c.args);
    if (c.error.empty()) {
      // The streamed message is evaluated only when the assertion fails, so std::get does not
      // throw for an accepted command line.
      ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    } else {
      // An ASSERT, since std::get on the next line would throw if the options had been accepted.
      ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
      EXPECT_EQ(std::get<UsageError>(parsed).message, c.error);
    }
  }
  // The table only shows that a line is accepted; here the parsed values are checked. `-O0` clears
  // optimize, and lint stays off when `--lint` is not given.
  const Options options = std::get<Options>(parse_options(std::vector<std::string>{"build", "-", "-o", "out", "-O0"}));
  EXPECT_EQ(options.command, Command::Build);
  EXPECT_EQ(options.output_dir, "out");
  EXPECT_FALSE(options.optimize);
  EXPECT_FALSE(options.lint);
}

// An offset counts the push data before it: PUSH2 at 6 fills 7 and 8, so JUMP is at 9. Labels are
// passed with `start` last but printed by offset, and both labels at 5 appear above the same
// JUMPDEST. The final PUSH4 at 0x0b wants four bytes where two remain, so the listing shows those
// two and says so.
TEST(AsmListing, OffsetsPushDataLabelsAndMalformedCode) {
  // PUSH0 CALLDATALOAD PUSH1 e0 SHR | JUMPDEST PUSH2 0005 JUMP | 0x0c | PUSH4 cut short
  const std::vector<std::uint8_t> code = {0x5F, 0x35, 0x60, 0xE0, 0x1C, 0x5B, 0x61, 0x00,
                                          0x05, 0x56, 0x0C, 0x63, 0xAB, 0xCD};
  const std::string listing = render_listing(code, {{"__revert__", 5}, {"fn_0_run", 5}, {"start", 0}});
  EXPECT_EQ(listing,
            "start:\n"
            "  0000  PUSH0\n"
            "  0001  CALLDATALOAD\n"
            "  0002  PUSH1 0xe0\n"
            "  0004  SHR\n"
            "__revert__:\n"
            "fn_0_run:\n"
            "  0005  JUMPDEST\n"
            "  0006  PUSH2 0x0005\n"
            "  0009  JUMP\n"
            "  000a  INVALID 0x0c\n"
            "  000b  PUSH4 0xabcd (cut short: 2 of 4 bytes)\n");
  EXPECT_EQ(render_listing({}, {}), "");
}

TEST(BuildFiles, LayoutListsFieldsThenTheReservedSlots) {
  // Every entry says how its value is kept; a map and a list describe what they hold.
  evm::StorageEntry balances{"balances", "map<string, uint256>", {}, 32, 0, "mapping", "string", {}};
  // An inner entry has no name or slot of its own in the expected JSON. It appears under "value"
  // for a mapping and under "element" for a dynamic array.
  balances.inner.push_back(evm::StorageEntry{{}, "uint256", {}, 32, 0, "inplace", {}, {}});
  // Slots are 32 bytes with the lowest byte last, so a 1 at index 31 is slot 0x1, and a 1 at index
  // 30 is 0x100.
  balances.slot[31] = 1;
  evm::StorageEntry owner{"owner", "address", {}, 20, 0, "inplace", {}, {}};
  owner.slot[30] = 0x01;  // 256
  evm::StorageEntry notes{"notes", "[string]", {}, 32, 0, "dynamic_array", {}, {}};
  notes.inner.push_back(evm::StorageEntry{{}, "string", {}, 32, 0, "bytes", {}, {}});
  notes.slot[31] = 2;
  // Both sides are parsed, so spacing and key order do not matter, but the order of entries does:
  // fields stay as passed (0x1, 0x100, 0x2), not sorted by slot.
  const auto layout = nlohmann::json::parse(layout_json({balances, owner, notes}));
  EXPECT_EQ(layout, nlohmann::json::parse(R"([
    {"name":"balances","type":"map<string, uint256>","slot":"0x1","size":32,"offset":0,"encoding":"mapping",
     "key":"string","value":{"type":"uint256","size":32,"offset":0,"encoding":"inplace"}},
    {"name":"owner","type":"address","slot":"0x100","size":20,"offset":0,"encoding":"inplace"},
    {"name":"notes","type":"[string]","slot":"0x2","size":32,"offset":0,"encoding":"dynamic_array",
     "element":{"type":"string","size":32,"offset":0,"encoding":"bytes"}},
    {"name":"<reserved: reentrancy-lock slot>","type":"uint256","slot":"0xffffffff","size":32,"offset":0,
     "encoding":"inplace"},
    {"name":"<reserved: deployer-auth slot>","type":"address","slot":"0xfffffffe","size":20,"offset":0,
     "encoding":"inplace"}
  ])"));
  // The two reserved slots are listed even for a contract without fields.
  EXPECT_EQ(nlohmann::json::parse(layout_json({})).size(), 2u);
}

TEST(BuildFiles, FilesCarryTheArtifactUnchanged) {
  evm::EvmArtifact artifact;
  artifact.bytecode = {0x60, 0x01, 0x50, 0x00, 0xFF};
  artifact.runtime = {0x00, 0xFF};
  artifact.abi = R"([{"name":"a","type":"function","inputs":[],"outputs":[],"stateMutability":"nonpayable"}])";
  artifact.metadata.standards = {{"ERC-8227", "0.1"}, {"ERC-8231", "0.1"}};
  artifact.metadata.mocked_crypto = {"fhe", "amnesia"};
  artifact.metadata.source = "coin.zl";
  artifact.metadata.source_keccak = "0xab";
  artifact.metadata.optimize = false;
  const std::vector<BuildFile> files = build_files("Coin", artifact);
  // Stops the test on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0].name, "Coin.bin");
  // Lowercase hex, two digits for each byte and no 0x prefix.
  EXPECT_EQ(files[0].contents, "60015000ff");
  EXPECT_EQ(files[1].name, "Coin.runtime.bin");
  EXPECT_EQ(files[1].contents, "00ff");
  EXPECT_EQ(files[2].name, "Coin.abi.json");
  EXPECT_EQ(files[2].contents, artifact.abi);
  EXPECT_EQ(files[3].name, "Coin.layout.json");
  EXPECT_EQ(files[4].name, "Coin.meta.json");
  // Compared as text, unlike the layout, so key order and spacing count too. The compiler version
  // is part of it, and a change of version changes the expected string.
  EXPECT_EQ(files[4].contents,
            R"({"compiler":"zerlinthc","compiler_version":"0.9.6","source":"coin.zl","source_keccak256":"0xab",)"
            R"("optimizer":false,"profile":"default","standards":{"ERC-8227":"0.1","ERC-8231":"0.1"},)"
            R"("mocked_crypto":["fhe","amnesia"],"metadata_flag":false,"finalized":true})");
}

TEST(BuildFiles, SummaryLine) {
  EXPECT_EQ(build_summary("Coin", 1234, 24576, 9, 9),
            "zerlinthc: built `Coin`: runtime 1234 of 24576 bytes (EIP-170 limit), 9 functions, 9 selectors\n");
  // Only a count of one takes the singular; zero reads "0 selectors".
  EXPECT_EQ(build_summary("M", 7, 24576, 1, 0),
            "zerlinthc: built `M`: runtime 7 of 24576 bytes (EIP-170 limit), 1 function, 0 selectors\n");
}

}  // namespace
}  // namespace zerlinth::cli
