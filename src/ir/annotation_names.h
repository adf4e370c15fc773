#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zerlinth::ir {

// The annotations the compiler knows; the order breaks ties between equally close suggestions.
inline constexpr std::array<std::string_view, 9> kKnownAnnotations = {
    "precompute", "batch_up_to", "prove_offchain", "gas_budget", "slot",
    "non_reentrant", "initializer", "test", "vdf_locked",
};

// True when `name` is exactly (case-sensitively) a known annotation.
bool is_known_annotation(std::string_view name);

// The known annotation `name` was probably meant to be: its ASCII lower-case form when that is
// known, else the first known name within two character edits; nothing when none is close.
std::optional<std::string> suggest_annotation(std::string_view name);

}  // namespace zerlinth::ir
