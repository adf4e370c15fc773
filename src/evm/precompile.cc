#include "evm/precompile.h"

#include <array>
#include <cstdint>
#include <string>

#include "evm/diag.h"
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

// Which field of `PrecompileAddresses` serves each cryptographic opcode.
struct PrecompileSlot {
  ir::Opcode::Kind opcode;
  Address PrecompileAddresses::*address;
};
constexpr PrecompileSlot kPrecompileSlots[] = {
    {ir::Opcode::FheEncryptTrivial, &PrecompileAddresses::fhe_encrypt_trivial},
    {ir::Opcode::FheEncryptFresh, &PrecompileAddresses::fhe_encrypt_fresh},
    {ir::Opcode::FheAdd, &PrecompileAddresses::fhe_add},
    {ir::Opcode::FheSub, &PrecompileAddresses::fhe_sub},
    {ir::Opcode::FheMul, &PrecompileAddresses::fhe_mul},
    {ir::Opcode::FheCmpEq, &PrecompileAddresses::fhe_cmp_eq},
    {ir::Opcode::FheCmpNe, &PrecompileAddresses::fhe_cmp_ne},
    {ir::Opcode::FheCmpLt, &PrecompileAddresses::fhe_cmp_lt},
    {ir::Opcode::FheCmpLe, &PrecompileAddresses::fhe_cmp_le},
    {ir::Opcode::FheCmpGt, &PrecompileAddresses::fhe_cmp_gt},
    {ir::Opcode::FheCmpGe, &PrecompileAddresses::fhe_cmp_ge},
    {ir::Opcode::FheAnd, &PrecompileAddresses::fhe_and},
    {ir::Opcode::FheOr, &PrecompileAddresses::fhe_or},
    {ir::Opcode::FheNot, &PrecompileAddresses::fhe_not},
    {ir::Opcode::FheSelect, &PrecompileAddresses::fhe_select},
    {ir::Opcode::FheCiphertextHash, &PrecompileAddresses::fhe_ciphertext_hash},
    {ir::Opcode::RevealDecrypt, &PrecompileAddresses::reveal_decrypt},
    {ir::Opcode::FheBootstrap, &PrecompileAddresses::fhe_bootstrap},
    {ir::Opcode::ZkVerify, &PrecompileAddresses::zk_verify},
    {ir::Opcode::ZkNullifier, &PrecompileAddresses::zk_nullifier},
    {ir::Opcode::VdfEval, &PrecompileAddresses::vdf_eval},
    {ir::Opcode::VdfVerify, &PrecompileAddresses::vdf_verify},
    {ir::Opcode::AmnesiaBegin, &PrecompileAddresses::amnesia_begin},
    {ir::Opcode::AmnesiaSubmitShare, &PrecompileAddresses::amnesia_submit_share},
    {ir::Opcode::AmnesiaFinalize, &PrecompileAddresses::amnesia_finalize},
    {ir::Opcode::DestructionProof, &PrecompileAddresses::destruction_proof},
    {ir::Opcode::PqVerifyDilithium, &PrecompileAddresses::pq_verify_dilithium},
    {ir::Opcode::PqHybridVerify, &PrecompileAddresses::pq_hybrid_verify},
    {ir::Opcode::PqRand, &PrecompileAddresses::pq_rand},
    {ir::Opcode::KyberEncrypt, &PrecompileAddresses::kyber_encrypt},
    {ir::Opcode::KyberDecrypt, &PrecompileAddresses::kyber_decrypt},
    {ir::Opcode::AssertEncrypted, &PrecompileAddresses::assert_encrypted},
};

// The position in `kPrecompileSlots` of the slot serving each opcode, or -1.
constexpr std::array<std::int8_t, ir::Opcode::kCount> kSlotOfOpcode = [] {
  std::array<std::int8_t, ir::Opcode::kCount> slots{};
  slots.fill(-1);
  for (std::size_t i = 0; i < std::size(kPrecompileSlots); ++i) {
    if (slots[kPrecompileSlots[i].opcode] < 0) slots[kPrecompileSlots[i].opcode] = static_cast<std::int8_t>(i);
  }
  return slots;
}();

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

PrecompileCall precompile_call_selector(std::string_view stable_name, Target target, zerlinth::diag::Span at) {
  if (target == Target::Mockchain) return {precompile_selector(stable_name), std::nullopt};
  if (std::optional<Selector> helper = helper_selector_for_opcode(stable_name)) return {*helper, std::nullopt};
  return {precompile_selector(stable_name), diag::no_helper_method(at, stable_name, target_name(target))};
}

std::optional<Address> precompile_address(const PrecompileAddresses& addresses, ir::Opcode::Kind opcode) {
  if (opcode >= kSlotOfOpcode.size() || kSlotOfOpcode[opcode] < 0) return std::nullopt;
  return addresses.*kPrecompileSlots[kSlotOfOpcode[opcode]].address;
}

}  // namespace zerlinth::evm
