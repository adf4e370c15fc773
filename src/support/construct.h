#pragma once

#include <cstdint>
#include <string_view>

namespace zerlinth {

// The modifier of a construct, in source order; the number is the IR's privacy mode.
enum class Visibility : std::uint8_t { Public, Private, Encrypted, Sealed, Hybrid, Confidential };

// The construct keyword of a source file, in source order; the number is the IR's module kind.
enum class ConstructKind : std::uint8_t {
  Module, Record, Token, Ballot, Counter, Board, Market, Vault, Registry, Bridge, Ceremony, Nft, Test
};

// The keyword as written: "public", "private", ...
std::string_view to_string(Visibility visibility);
// The keyword as written: "module", "record", ...
std::string_view to_string(ConstructKind kind);

}  // namespace zerlinth
