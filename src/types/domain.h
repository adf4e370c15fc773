#pragma once

#include <cstdint>
#include <string_view>

#include "types/ty.h"

namespace zerlinth::types {

// Whether a value may carry encrypted information; ordinals are fixed.
enum class PrivacyDomain : std::uint8_t { Plaintext = 0, Encrypted = 1, Unknown = 2 };

// The domain of a value of type `ty`: encrypted for a ciphertext, unknown for an unknown
// type, plaintext otherwise. The analysis, the lowering and the synthesis all use this one rule.
inline PrivacyDomain domain_of(const Ty& ty) {
  if (ty.is_ciphertext()) return PrivacyDomain::Encrypted;
  if (ty.is_unknown()) return PrivacyDomain::Unknown;
  return PrivacyDomain::Plaintext;
}

// "Plaintext", "Encrypted", "Unknown".
inline std::string_view to_string(PrivacyDomain domain) {
  switch (domain) {
    case PrivacyDomain::Plaintext: return "Plaintext";
    case PrivacyDomain::Encrypted: return "Encrypted";
    case PrivacyDomain::Unknown: return "Unknown";
  }
  return "Unknown";
}

}  // namespace zerlinth::types
