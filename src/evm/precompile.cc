#include "evm/precompile.h"

#include <string>

#include "support/keccak.h"

namespace zerlinth::evm {
namespace {

// The methods of the version 0.9 helper contract, by the opcode each serves.
struct HelperMethod {
  std::string_view opcode;
  Selector selector;
};
constexpr HelperMethod kHelperMethods[] = {
    {"FheAdd", {0xd1, 0xde, 0x59, 0x2a}},
    {"FheSub", {0x41, 0xaa, 0x00, 0x80}},
    {"FheMul", {0x96, 0xce, 0x1e, 0xc7}},
    {"FheCmpEq", {0x34, 0x47, 0xc0, 0x30}},
    {"FheCmpLt", {0xd1, 0x02, 0xb4, 0xd3}},
    {"FheSelect", {0x3e, 0xfd, 0x79, 0x83}},
    {"FheEncryptTrivial", {0x1a, 0xf0, 0x59, 0x00}},
    {"FheEncryptFresh", {0xc5, 0x8b, 0xa7, 0xdd}},
    {"RevealDecrypt", {0x33, 0xa5, 0xfb, 0xf4}},
    {"ZkVerify", {0x5b, 0xf4, 0x8e, 0x3a}},
    {"ZkNullifier", {0xd7, 0x2a, 0x0b, 0x67}},
    {"PqRand", {0x52, 0x61, 0xff, 0x4c}},
    {"PqVerifyDilithium", {0x0e, 0xc9, 0x7a, 0xf7}},
    {"AmnesiaBegin", {0x09, 0xdc, 0x3e, 0xb0}},
    {"AmnesiaSubmitShare", {0x75, 0xee, 0x57, 0x22}},
    {"AmnesiaFinalize", {0x4e, 0xf8, 0x8c, 0x73}},
    {"DestructionProof", {0x76, 0x88, 0x30, 0x4b}},
};

}  // namespace

Selector precompile_selector(std::string_view stable_name) {
  return selector_of("zerlinth.precompile." + std::string(stable_name) + ":v1");
}

std::optional<Selector> helper_selector_for_opcode(std::string_view stable_name) {
  for (const HelperMethod& method : kHelperMethods) {
    if (method.opcode == stable_name) return method.selector;
  }
  return std::nullopt;
}

}  // namespace zerlinth::evm
