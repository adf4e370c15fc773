#pragma once

#include <string>

namespace zerlinth {

// Unsigned 128-bit integer: literal values, metadata amounts and constant folding use it.
using u128 = unsigned __int128;

inline constexpr u128 kU128Max = ~u128{0};

// Decimal text of `value`.
inline std::string u128_to_string(u128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

}  // namespace zerlinth
