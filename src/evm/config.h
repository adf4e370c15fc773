#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "evm/target.h"
#include "ir/opcode_table.h"

namespace zerlinth::evm {

using Address = std::array<std::uint8_t, 20>;

// The mock chain's native runtime address 0x00…01XX for the low byte XX.
constexpr Address mock_address(std::uint8_t low) {
  Address address{};
  address[18] = 0x01;
  address[19] = low;
  return address;
}

// The address of the precompile in each slot of the opcode table, and one reserved address.
struct PrecompileAddresses {
  std::array<Address, ir::kPrecompileSlots> slots{};
  // Reserved on the mock chain; no lowering consults it.
  Address reserved{};

  // The address serving `opcode`, or nothing for an opcode no precompile serves.
  std::optional<Address> of(ir::Opcode::Kind opcode) const;
  // The mock chain's native runtime: every operation at 0x00…01XX.
  static PrecompileAddresses mock_chain();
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
