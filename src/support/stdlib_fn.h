#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zerlinth {

// The built-in functions bound in the root scope, numbered 0 to 19; the IR records a
// standard-library call by this number.
enum class StdlibFnKind : std::uint32_t {
  Encrypted = 0,
  CiphertextHashOf = 1,
  Keccak = 2,
  Encode = 3,
  Decode = 4,
  Destroy = 5,
  Freeze = 6,
  RandPq = 7,
  Min = 8,
  Max = 9,
  Abs = 10,
  Pow = 11,
  Sqrt = 12,
  DecryptInTest = 13,
  MeasureGas = 14,
  ExpectRevert = 15,
  AsCaller = 16,
  AdvanceTime = 17,
  Deploy = 18,
  RandomAddress = 19,
};
inline constexpr std::size_t kStdlibFnCount = 20;

// The function's name as written in source ("ciphertext_hash_of", "min", ...).
std::string_view stdlib_fn_name(StdlibFnKind function);

}  // namespace zerlinth
