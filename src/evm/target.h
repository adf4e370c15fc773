#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zerlinth::evm {

// The chain the code is built for; it decides how precompile selectors are chosen.
enum class Target : std::uint8_t { Mockchain, Sepolia, OmbrelTestnet };

// The target's name as users write it and diagnostics show it: "mockchain", "sepolia",
// "ombrel_testnet".
std::string_view target_name(Target target);

// The target called `name`, or nothing for a name no target carries.
std::optional<Target> parse_target(std::string_view name);

}  // namespace zerlinth::evm
