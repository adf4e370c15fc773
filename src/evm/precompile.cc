/*
 * Maps opcodes to what a precompile call needs: an address on the mock chain, a four-byte selector
 * and a family of mocked cryptography. The answers come from one constant table whose row order
 * follows the slot numbers in the opcode table, so an opcode's slot indexes both the table and a
 * `PrecompileAddresses`. Lookups by stable name scan the rows instead. Selector choice depends on
 * the target: the mock chain hashes the name, while other targets prefer the helper's method and
 * fall back to the hash with a diagnostic.
 */
#include "evm/precompile.h"

#include <array>
#include <cstdint>
#include <string>

#include "evm/diag.h"
#include "support/keccak.h"

namespace zerlinth::evm {
namespace {

using K = ir::Opcode::Kind;

// One precompile per slot of the opcode table: the opcode it serves, the low byte of its
// address on the mock chain (0x00…01XX), its method on the version 0.9 helper contract when
// it has one, and the family of mocked cryptography it belongs to.
struct Precompile {
  K opcode;
  std::uint8_t mock_low;
  std::optional<Selector> helper;
  std::string_view family;
};
constexpr std::optional<Selector> kNoHelper;
// Position, not the low byte, ties a row to its opcode: `K::FheCmpNe` is at position 6 with low
// byte 0x13. The static_assert checks positions only, so a new row also needs a low byte that
// neither another row nor `kReservedLow` uses.
constexpr std::array<Precompile, ir::kPrecompileSlots> kPrecompiles{{
    {K::FheEncryptTrivial, 0x01, Selector{0x1a, 0xf0, 0x59, 0x00}, "fhe"},
    {K::FheEncryptFresh, 0x02, Selector{0xc5, 0x8b, 0xa7, 0xdd}, "fhe"},
    {K::FheAdd, 0x03, Selector{0xd1, 0xde, 0x59, 0x2a}, "fhe"},
    {K::FheSub, 0x04, Selector{0x41, 0xaa, 0x00, 0x80}, "fhe"},
    {K::FheMul, 0x05, Selector{0x96, 0xce, 0x1e, 0xc7}, "fhe"},
    {K::FheCmpEq, 0x06, Selector{0x34, 0x47, 0xc0, 0x30}, "fhe"},
    {K::FheCmpNe, 0x13, kNoHelper, "fhe"},
    {K::FheCmpLt, 0x07, Selector{0xd1, 0x02, 0xb4, 0xd3}, "fhe"},
    {K::FheCmpLe, 0x14, kNoHelper, "fhe"},
    {K::FheCmpGt, 0x08, kNoHelper, "fhe"},
    {K::FheCmpGe, 0x12, kNoHelper, "fhe"},
    {K::FheAnd, 0x09, kNoHelper, "fhe"},
    {K::FheOr, 0x0A, kNoHelper, "fhe"},
    {K::FheNot, 0x0B, kNoHelper, "fhe"},
    {K::FheSelect, 0x0C, Selector{0x3e, 0xfd, 0x79, 0x83}, "fhe"},
    {K::FheCiphertextHash, 0x0D, kNoHelper, "fhe"},
    {K::RevealDecrypt, 0x0E, Selector{0x33, 0xa5, 0xfb, 0xf4}, "fhe"},
    {K::FheBootstrap, 0x0F, kNoHelper, "fhe"},
    {K::ZkVerify, 0x30, Selector{0x5b, 0xf4, 0x8e, 0x3a}, "zk"},
    {K::ZkNullifier, 0x31, Selector{0xd7, 0x2a, 0x0b, 0x67}, "zk"},
    {K::VdfEval, 0x32, kNoHelper, "zk"},
    {K::VdfVerify, 0x33, kNoHelper, "zk"},
    {K::AmnesiaBegin, 0x20, Selector{0x09, 0xdc, 0x3e, 0xb0}, "amnesia"},
    {K::AmnesiaSubmitShare, 0x21, Selector{0x75, 0xee, 0x57, 0x22}, "amnesia"},
    {K::AmnesiaFinalize, 0x22, Selector{0x4e, 0xf8, 0x8c, 0x73}, "amnesia"},
    {K::DestructionProof, 0x23, Selector{0x76, 0x88, 0x30, 0x4b}, "amnesia"},
    {K::PqVerifyDilithium, 0x50, Selector{0x0e, 0xc9, 0x7a, 0xf7}, "pq"},
    {K::PqHybridVerify, 0x51, kNoHelper, "pq"},
    {K::PqRand, 0x52, Selector{0x52, 0x61, 0xff, 0x4c}, "pq"},
    {K::KyberEncrypt, 0x53, kNoHelper, "pq"},
    {K::KyberDecrypt, 0x54, kNoHelper, "pq"},
    // The encryption check `AssertEncrypted` calls; not a mocked helper of its own.
    {K::AssertEncrypted, 0x10, kNoHelper, ""},
}};
// The mock chain's reserved address.
constexpr std::uint8_t kReservedLow = 0x11;

// Each row sits in the slot the opcode table gives its opcode.
constexpr bool rows_in_their_slots() {
  for (std::size_t slot = 0; slot < kPrecompiles.size(); ++slot) {
    // A row moved or inserted out of order makes this false and stops the build, which is what
    // lets `row_of` index without comparing opcodes.
    if (ir::opcode_info(kPrecompiles[slot].opcode).precompile != slot) return false;
  }
  return true;
}
static_assert(rows_in_their_slots(), "every precompile row sits in its opcode's slot");

const Precompile* row_of(K opcode) {
  const std::uint8_t slot = ir::opcode_info(opcode).precompile;
  // A slot past the table marks an opcode without a precompile, and callers get null.
  return slot < kPrecompiles.size() ? &kPrecompiles[slot] : nullptr;
}

}  // namespace

Selector precompile_selector(std::string_view stable_name) {
  // The stable name is part of the hashed text, so renaming an opcode changes its mock chain
  // selector.
  return selector_of("zerlinth.precompile." + std::string(stable_name) + ":v1");
}

std::optional<Selector> helper_selector_for_opcode(std::string_view stable_name) {
  for (const Precompile& row : kPrecompiles) {
    // An unknown name and a row without a helper both end as nothing, and
    // `precompile_call_selector` treats them alike.
    if (ir::opcode_info(row.opcode).name == stable_name) return row.helper;
  }
  return std::nullopt;
}

PrecompileCall precompile_call_selector(std::string_view stable_name, Target target, zerlinth::diag::Span at) {
  // The mock chain is settled first, so it uses the hashed selector even for opcodes that have a
  // helper method.
  if (target == Target::Mockchain) return {precompile_selector(stable_name), std::nullopt};
  if (std::optional<Selector> helper = helper_selector_for_opcode(stable_name)) return {*helper, std::nullopt};
  return {precompile_selector(stable_name), diag::no_helper_method(at, stable_name, target_name(target))};
}

std::optional<std::string_view> mocked_family(K opcode) {
  const Precompile* row = row_of(opcode);
  // `K::AssertEncrypted` has a row and an address but an empty family, so it yields nothing here.
  if (row == nullptr || row->family.empty()) return std::nullopt;
  return row->family;
}

std::optional<Address> PrecompileAddresses::of(K opcode) const {
  const std::uint8_t slot = ir::opcode_info(opcode).precompile;
  if (slot >= slots.size()) return std::nullopt;
  return slots[slot];
}

PrecompileAddresses PrecompileAddresses::mock_chain() {
  PrecompileAddresses addresses;
  // Addresses are stored under the row's position, the same index `of` reads: `K::FheAdd` is row 2
  // and gets the address made from low byte 0x03.
  for (std::size_t slot = 0; slot < kPrecompiles.size(); ++slot) addresses.slots[slot] = mock_address(kPrecompiles[slot].mock_low);
  addresses.reserved = mock_address(kReservedLow);
  return addresses;
}

}  // namespace zerlinth::evm
