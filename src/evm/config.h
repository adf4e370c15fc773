#pragma once

#include <array>
#include <cstdint>

namespace zerlinth::evm {

using Address = std::array<std::uint8_t, 20>;

// The mock chain's native runtime address 0x00…01XX for the low byte XX.
constexpr Address mock_address(std::uint8_t low) {
  Address address{};
  address[18] = 0x01;
  address[19] = low;
  return address;
}

// The address of the precompile that serves each cryptographic operation.
struct PrecompileAddresses {
  Address fhe_encrypt_trivial, fhe_encrypt_fresh, fhe_add, fhe_sub, fhe_mul, fhe_cmp_eq, fhe_cmp_ne, fhe_cmp_lt,
      fhe_cmp_le, fhe_cmp_gt, fhe_cmp_ge, fhe_and, fhe_or, fhe_not, fhe_select, fhe_ciphertext_hash, reveal_decrypt,
      fhe_bootstrap, zk_verify, zk_nullifier, vdf_eval, vdf_verify, amnesia_begin, amnesia_submit_share,
      amnesia_finalize, destruction_proof, pq_verify_dilithium, pq_hybrid_verify, pq_rand, kyber_encrypt,
      kyber_decrypt;
  // The encryption check that `AssertEncrypted` calls.
  Address assert_encrypted;
  // Reserved on the mock chain; no lowering consults it.
  Address reserved;

  static constexpr PrecompileAddresses mock_chain() {
    return {mock_address(0x01), mock_address(0x02), mock_address(0x03), mock_address(0x04), mock_address(0x05),
            mock_address(0x06), mock_address(0x13), mock_address(0x07), mock_address(0x14), mock_address(0x08),
            mock_address(0x12), mock_address(0x09), mock_address(0x0A), mock_address(0x0B), mock_address(0x0C),
            mock_address(0x0D), mock_address(0x0E), mock_address(0x0F), mock_address(0x30), mock_address(0x31),
            mock_address(0x32), mock_address(0x33), mock_address(0x20), mock_address(0x21), mock_address(0x22),
            mock_address(0x23), mock_address(0x50), mock_address(0x51), mock_address(0x52), mock_address(0x53),
            mock_address(0x54), mock_address(0x10), mock_address(0x11)};
  }
};

// The chain the code is built for; it decides how precompile selectors are chosen.
enum class Target : std::uint8_t { Mockchain, Sepolia, OmbrelTestnet };

// The back end's options; the compile driver always uses the default.
struct EvmConfig {
  PrecompileAddresses precompiles = PrecompileAddresses::mock_chain();
  // The EIP-170 limit on the runtime bytecode, in bytes.
  std::uint32_t max_runtime_size = 24576;
  Target target = Target::Mockchain;
  // Test actions get selectors, a dispatcher entry and an ABI entry.
  bool include_tests = false;
  // Copied into the compilation metadata; nothing else reads it.
  bool metadata_flag = false;
};

}  // namespace zerlinth::evm
