#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zerlinth {

// A built-in principal predicate (`only funded`), numbered 0 to 16 in the order of `Kind`.
struct BuiltinPredicate {
  enum class Kind : std::uint32_t {
    FirstTimeCaller = 0,
    RegisteredKey = 1,
    LosingBidder = 2,
    KnownIssuer = 3,
    Party = 4,
    AnyoneAfterGrace = 5,
    ValidVdfProof = 6,
    NotDeposited = 7,
    NotFunded = 8,
    NotReleased = 9,
    NotDrawn = 10,
    NotYetRevealed = 11,
    Funded = 12,
    Released = 13,
    Drawn = 14,
    Deposited = 15,
    ValidatorMajority = 16,
  };
  static constexpr std::size_t kCount = 17;

  Kind kind = Kind::FirstTimeCaller;

  // The predicate spelled exactly `word` (case-sensitive), or nothing.
  static std::optional<BuiltinPredicate> from_name(std::string_view word);
  // The predicate's source word ("first_time_caller", ...).
  std::string_view name() const;

  friend bool operator==(BuiltinPredicate, BuiltinPredicate) = default;
};

}  // namespace zerlinth
