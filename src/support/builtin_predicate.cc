/*
 * Converts between builtin predicates and their source words through one table, in which a word's
 * position is the numeric value of its kind.
 */
#include "support/builtin_predicate.h"

#include <array>

namespace zerlinth {
namespace {

// The order must follow `Kind`, since both lookups cast between position and enumerator.
constexpr std::array<std::string_view, BuiltinPredicate::kCount> kPredicateNames = {
    "first_time_caller", "registered_key", "losing_bidder", "known_issuer",   "party",
    "anyone_after_grace", "valid_vdf_proof", "not_deposited", "not_funded",    "not_released",
    "not_drawn",         "not_yet_revealed", "funded",      "released",       "drawn",
    "deposited",         "validator_majority",
};
// These pin positions 4 and 16, so a name inserted or dropped before them stops the build.
static_assert(kPredicateNames[static_cast<std::size_t>(BuiltinPredicate::Kind::Party)] == "party");
static_assert(kPredicateNames[static_cast<std::size_t>(BuiltinPredicate::Kind::ValidatorMajority)] ==
              "validator_majority");

}  // namespace

// Matches the whole word, case included, and gives nothing for an unknown one.
std::optional<BuiltinPredicate> BuiltinPredicate::from_name(std::string_view word) {
  for (std::size_t i = 0; i < kPredicateNames.size(); ++i) {
    if (kPredicateNames[i] == word) return BuiltinPredicate{static_cast<Kind>(i)};
  }
  return std::nullopt;
}

std::string_view BuiltinPredicate::name() const {
  const auto n = static_cast<std::size_t>(kind);
  // A kind outside the table yields an empty name.
  return n < kPredicateNames.size() ? kPredicateNames[n] : std::string_view{};
}

}  // namespace zerlinth
