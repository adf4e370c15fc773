#pragma once

#include <array>
#include <cstdint>

#include "evm/target.h"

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

  // The mock chain's native runtime: every operation at 0x00…01XX.
  static constexpr PrecompileAddresses mock_chain() {
    return {
        .fhe_encrypt_trivial = mock_address(0x01),
        .fhe_encrypt_fresh = mock_address(0x02),
        .fhe_add = mock_address(0x03),
        .fhe_sub = mock_address(0x04),
        .fhe_mul = mock_address(0x05),
        .fhe_cmp_eq = mock_address(0x06),
        .fhe_cmp_ne = mock_address(0x13),
        .fhe_cmp_lt = mock_address(0x07),
        .fhe_cmp_le = mock_address(0x14),
        .fhe_cmp_gt = mock_address(0x08),
        .fhe_cmp_ge = mock_address(0x12),
        .fhe_and = mock_address(0x09),
        .fhe_or = mock_address(0x0A),
        .fhe_not = mock_address(0x0B),
        .fhe_select = mock_address(0x0C),
        .fhe_ciphertext_hash = mock_address(0x0D),
        .reveal_decrypt = mock_address(0x0E),
        .fhe_bootstrap = mock_address(0x0F),
        .zk_verify = mock_address(0x30),
        .zk_nullifier = mock_address(0x31),
        .vdf_eval = mock_address(0x32),
        .vdf_verify = mock_address(0x33),
        .amnesia_begin = mock_address(0x20),
        .amnesia_submit_share = mock_address(0x21),
        .amnesia_finalize = mock_address(0x22),
        .destruction_proof = mock_address(0x23),
        .pq_verify_dilithium = mock_address(0x50),
        .pq_hybrid_verify = mock_address(0x51),
        .pq_rand = mock_address(0x52),
        .kyber_encrypt = mock_address(0x53),
        .kyber_decrypt = mock_address(0x54),
        .assert_encrypted = mock_address(0x10),
        .reserved = mock_address(0x11),
    };
  }
};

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
