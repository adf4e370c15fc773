#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zerlinth {

// The standard-library modules bound in the root scope, numbered 0 to 7; the resolver's
// bindings, the module types and the IR's method calls all carry this number.
enum class StdlibModuleKind : std::uint8_t {
  PQKeys = 0,
  EncryptedTokens = 1,
  FHEVerification = 2,
  Amnesia = 3,
  Math = 4,
  Crypto = 5,
  Encoding = 6,
  Testing = 7,
};
inline constexpr std::size_t kStdlibModuleCount = 8;

// The module's name as written in source ("PQKeys", "Math", ...); empty past the last module.
std::string_view stdlib_module_name(StdlibModuleKind module);

}  // namespace zerlinth
