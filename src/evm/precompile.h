#pragma once

#include <optional>
#include <string_view>

#include "evm/abi.h"

namespace zerlinth::evm {

// The mock chain's selector for an opcode: Keccak-256 of "zerlinth.precompile.{name}:v1".
Selector precompile_selector(std::string_view stable_name);

// The method of the version 0.9 helper contract that serves an opcode, when it has one.
std::optional<Selector> helper_selector_for_opcode(std::string_view stable_name);

}  // namespace zerlinth::evm
