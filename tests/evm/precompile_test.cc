/*
 * Pins the selectors and addresses used to call crypto precompiles, which depend on the target.
 * Mockchain selectors hash a versioned opcode name, while the other targets tested use methods of
 * a helper contract. An opcode without such a method still gets a selector, together with an
 * error. Target names and the mock address table are pinned as well.
 */
#include "evm/precompile.h"

#include <gtest/gtest.h>

#include "evm/config.h"
#include "evm/target.h"
#include "module_fixture.h"
#include "support/keccak.h"

namespace zerlinth::evm {
namespace {

using ir::Opcode;
using testing::hex;

TEST(PrecompileSelectors, MockchainHashesTheVersionedName) {
  // Pinned so that a change of the name pattern shows; Keccak itself is checked against
  // published vectors.
  EXPECT_EQ(hex(precompile_selector("FheAdd")), hex(selector_of("zerlinth.precompile.FheAdd:v1")));
  // The literal bytes catch a change that the comparison above would miss, such as one in
  // selector_of itself that alters both sides alike.
  EXPECT_EQ(hex(precompile_selector("FheAdd")), "357037ed");
  EXPECT_EQ(hex(precompile_selector("ZkVerify")), "4bd9f9e7");

  const zerlinth::diag::Span at{zerlinth::diag::SourceId{0}, 3, 9};
  // FheCmpNe has no helper method, yet on Mockchain it resolves without a problem, since the
  // helper contract plays no part there.
  const PrecompileCall call = precompile_call_selector("FheCmpNe", Target::Mockchain, at);
  EXPECT_EQ(call.selector, precompile_selector("FheCmpNe"));
  EXPECT_FALSE(call.problem);
}

TEST(PrecompileSelectors, OtherTargetsUseTheHelperContract) {
  const zerlinth::diag::Span at{zerlinth::diag::SourceId{0}, 3, 9};
  struct Case {
    const char* opcode;
    Target target;
    const char* selector;
  };
  const Case cases[] = {
      {"FheAdd", Target::Sepolia, "d1de592a"},
      {"PqVerifyDilithium", Target::OmbrelTestnet, "0ec97af7"},
      {"DestructionProof", Target::Sepolia, "7688304b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    const PrecompileCall call = precompile_call_selector(c.opcode, c.target, at);
    EXPECT_EQ(hex(call.selector), c.selector);
    EXPECT_FALSE(call.problem);
  }
}

// The fallback returns both results at once: a usable selector, equal to the Mockchain one, and an
// error diagnostic. A caller therefore has to look at problem, as the selector alone does not show
// the failure.
TEST(PrecompileSelectors, NoHelperMethodIsAnErrorAndKeepsTheMockSelector) {
  const zerlinth::diag::Span at{zerlinth::diag::SourceId{0}, 3, 9};
  EXPECT_FALSE(helper_selector_for_opcode("FheCmpNe"));
  const PrecompileCall call = precompile_call_selector("FheCmpNe", Target::OmbrelTestnet, at);
  EXPECT_EQ(call.selector, precompile_selector("FheCmpNe"));
  // ASSERT rather than EXPECT, because the lines below dereference problem and must not run when
  // it is empty.
  ASSERT_TRUE(call.problem);
  EXPECT_TRUE(call.problem->is_error());
  EXPECT_EQ(call.problem->code.value, 520u);
  EXPECT_EQ(call.problem->span, at);
  // rfind with position 0 can match only at the start, so this is a prefix test; the wording after
  // "anyway" may change freely.
  EXPECT_EQ(call.problem->message.rfind("`FheCmpNe` has no method on the V0.9 helper contract for target "
                                        "`ombrel_testnet`. Emitting a call anyway",
                                        0),
            0u)
      << call.problem->message;
}

TEST(Targets, NamesRoundTrip) {
  for (Target target : {Target::Mockchain, Target::Sepolia, Target::OmbrelTestnet}) {
    EXPECT_EQ(parse_target(target_name(target)), target);
  }
  EXPECT_EQ(target_name(Target::OmbrelTestnet), "ombrel_testnet");
  // An unknown name yields an empty result instead of falling back to a default target.
  EXPECT_FALSE(parse_target("mainnet"));
  EXPECT_EQ(EvmConfig{}.target, Target::Mockchain);
}

// The low bytes do not follow opcode order: FheCmpNe is 0x13 while FheCmpLt is 0x07. Each pair is
// therefore listed by hand, and a renumbering fails under the opcode's stable name.
TEST(PrecompileAddresses, MockChainTable) {
  struct Case {
    Opcode::Kind opcode;
    std::uint8_t low;
  };
  const Case cases[] = {
      {Opcode::FheEncryptTrivial, 0x01}, {Opcode::FheEncryptFresh, 0x02}, {Opcode::FheAdd, 0x03},
      {Opcode::FheSub, 0x04},            {Opcode::FheMul, 0x05},          {Opcode::FheCmpEq, 0x06},
      {Opcode::FheCmpNe, 0x13},          {Opcode::FheCmpLt, 0x07},        {Opcode::FheCmpLe, 0x14},
      {Opcode::FheCmpGt, 0x08},          {Opcode::FheCmpGe, 0x12},        {Opcode::FheAnd, 0x09},
      {Opcode::FheOr, 0x0A},             {Opcode::FheNot, 0x0B},          {Opcode::FheSelect, 0x0C},
      {Opcode::FheCiphertextHash, 0x0D}, {Opcode::RevealDecrypt, 0x0E},   {Opcode::FheBootstrap, 0x0F},
      {Opcode::ZkVerify, 0x30},          {Opcode::ZkNullifier, 0x31},     {Opcode::VdfEval, 0x32},
      {Opcode::VdfVerify, 0x33},         {Opcode::AmnesiaBegin, 0x20},    {Opcode::AmnesiaSubmitShare, 0x21},
      {Opcode::AmnesiaFinalize, 0x22},   {Opcode::DestructionProof, 0x23}, {Opcode::PqVerifyDilithium, 0x50},
      {Opcode::PqHybridVerify, 0x51},    {Opcode::PqRand, 0x52},          {Opcode::KyberEncrypt, 0x53},
      {Opcode::KyberDecrypt, 0x54},      {Opcode::AssertEncrypted, 0x10},
  };
  const PrecompileAddresses mock = PrecompileAddresses::mock_chain();
  for (const Case& c : cases) {
    SCOPED_TRACE(Opcode(c.opcode).stable_name());
    EXPECT_EQ(mock.of(c.opcode), mock_address(c.low));
  }
  // The argument fills only the last byte; the byte before it is 0x01, so 0x13 becomes an address
  // ending in 0113.
  EXPECT_EQ(hex(mock_address(0x13)), "0000000000000000000000000000000000000113");
  // 0x11 is the gap between AssertEncrypted at 0x10 and FheCmpGe at 0x12; no opcode in the table
  // may take it.
  EXPECT_EQ(mock.reserved, mock_address(0x11));
  // Opcodes without a precompile give an empty result, not a zero address.
  EXPECT_FALSE(mock.of(Opcode::Keccak));
  EXPECT_FALSE(mock.of(Opcode::ShamirSplit));
}

}  // namespace
}  // namespace zerlinth::evm
