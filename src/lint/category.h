#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zerlinth::lint {

// The area of a lint rule; the text forms are what a search by category matches.
enum class Category : std::uint8_t {
  Reentrancy,
  AccessControl,
  Arithmetic,
  ExternalCalls,
  Oracle,
  Mev,
  Fhe,
  PostQuantum,
  Amnesia,
  ZkDisclosure,
  Upgradeability,
  GasDos,
  Timestamp,
};

inline constexpr std::array<std::string_view, 13> kCategoryTexts = {
    "reentrancy", "access-control", "arithmetic",    "external-calls", "oracle",
    "mev",        "fhe",            "post-quantum",  "amnesia",        "zk-disclosure",
    "upgradeability", "gas-dos",    "timestamp",
};
static_assert(static_cast<std::size_t>(Category::Timestamp) + 1 == kCategoryTexts.size());

// "reentrancy", "access-control", ..., "timestamp".
constexpr std::string_view to_string(Category category) {
  return kCategoryTexts[static_cast<std::size_t>(category)];
}

}  // namespace zerlinth::lint
