#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zerlinth {

using Hash256 = std::array<std::uint8_t, 32>;

// The EVM's Keccak-256 (the original Keccak padding, not the standardised SHA3-256).
Hash256 keccak256(std::span<const std::uint8_t> bytes);
Hash256 keccak256(std::string_view text);

// The first four bytes of the Keccak-256 of `text`: a function, error or precompile selector.
std::array<std::uint8_t, 4> selector_of(std::string_view text);

}  // namespace zerlinth
