#include "evm/mocked_crypto.h"

#include <array>
#include <optional>

#include "evm/precompile.h"

namespace zerlinth::evm {
namespace {

using Kind = ir::Opcode::Kind;

// The categories in report order, each with the helper that serves it.
constexpr std::array<MockedCryptoUsage, 4> kCategories = {{
    {"fhe", "MockedFHEHelper"},
    {"zk", "MockedZKVerifier"},
    {"pq", "MockedPQVerifier"},
    {"amnesia", "CeremonyHelper"},
}};

// The position in `kCategories` of the family of the precompile serving an opcode, if any.
std::optional<std::size_t> category_of(Kind kind) {
  std::optional<std::string_view> family = mocked_family(kind);
  for (std::size_t i = 0; family && i < kCategories.size(); ++i) {
    if (kCategories[i].category == *family) return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<MockedCryptoUsage> detect_mocked_crypto_usage(const ir::IrModule& module) {
  std::array<bool, kCategories.size()> seen{};
  for (const ir::IrFunction& function : module.functions) {
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        if (std::optional<std::size_t> category = category_of(instr.opcode.kind())) seen[*category] = true;
      }
    }
  }
  std::vector<MockedCryptoUsage> usage;
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    if (seen[i]) usage.push_back(kCategories[i]);
  }
  return usage;
}

}  // namespace zerlinth::evm
