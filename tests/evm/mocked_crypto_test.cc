/*
 * Checks which mocked crypto helpers a module is reported to use, judged by opcode kind alone.
 * Each case lists opcodes per function, module_using turns them into a module, and pairs flattens
 * the detected usages into one string, so order and duplicates are compared together.
 */
#include "evm/mocked_crypto.h"

#include <gtest/gtest.h>

#include "module_fixture.h"

namespace zerlinth::evm {
namespace {

using ir::Opcode;

ir::IrModule module_using(std::vector<std::vector<Opcode::Kind>> per_function) {
  ir::IrModule module;
  for (const std::vector<Opcode::Kind>& kinds : per_function) {
    ir::IrFunction function = testing::function("f", ir::FunctionKind::Action);
    for (Opcode::Kind kind : kinds) {
      ir::Instr instr{Opcode(kind), {}, std::nullopt, {}, {}};
      // blocks[0] exists because the fixture's function() already appends an entry block that
      // returns nothing.
      function.blocks[0].instrs.push_back(std::move(instr));
    }
    module.functions.push_back(std::move(function));
  }
  return module;
}

std::string pairs(const std::vector<MockedCryptoUsage>& usage) {
  std::string out;
  // Every entry ends in a space, so a non-empty expected string needs a trailing one.
  for (const MockedCryptoUsage& u : usage) out += std::string(u.category) + ":" + std::string(u.helper) + " ";
  return out;
}

TEST(MockedCrypto, CategoriesInFixedOrder) {
  struct Case {
    const char* name;
    std::vector<std::vector<Opcode::Kind>> opcodes;
    const char* expected;
  };
  // In the second case amnesia comes first in the module, yet fhe is expected first: order follows
  // the category, not the opcodes.
  const Case cases[] = {
      {"none", {{Opcode::Keccak, Opcode::SStore}}, ""},
      {"fhe and amnesia", {{Opcode::AmnesiaBegin}, {Opcode::FheAdd}}, "fhe:MockedFHEHelper amnesia:CeremonyHelper "},
      {"each once", {{Opcode::RevealDecrypt, Opcode::FheCiphertextHash, Opcode::VdfVerify, Opcode::ZkNullifier}},
       "fhe:MockedFHEHelper zk:MockedZKVerifier "},
      {"pq and the last amnesia opcode", {{Opcode::DestructionProof, Opcode::KyberDecrypt}},
       "pq:MockedPQVerifier amnesia:CeremonyHelper "},
      {"proof payload is no category", {{Opcode::ZkProofPayload, Opcode::AssertEncrypted}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pairs(detect_mocked_crypto_usage(module_using(c.opcodes))), c.expected);
  }
}

}  // namespace
}  // namespace zerlinth::evm
