/*
 * Maps a module number to its source name by indexing a table that must list the names in enum
 * order; a number past the table gives an empty view.
 */
#include "support/stdlib_module.h"

#include <array>

namespace zerlinth {
namespace {

constexpr std::array<std::string_view, kStdlibModuleCount> kStdlibModuleNames = {
    "PQKeys", "EncryptedTokens", "FHEVerification", "Amnesia", "Math", "Crypto", "Encoding", "Testing",
};
// Spot checks of the order at positions 4 and 7.
static_assert(kStdlibModuleNames[static_cast<std::size_t>(StdlibModuleKind::Math)] == "Math");
static_assert(kStdlibModuleNames[static_cast<std::size_t>(StdlibModuleKind::Testing)] == "Testing");

}  // namespace

std::string_view stdlib_module_name(StdlibModuleKind module) {
  const auto n = static_cast<std::size_t>(module);
  return n < kStdlibModuleNames.size() ? kStdlibModuleNames[n] : std::string_view{};
}

}  // namespace zerlinth
