/*
 * Maps a built-in function's number to its source name by indexing a constant table whose order
 * must match the enum's.
 */
#include "support/stdlib_fn.h"

#include <array>

namespace zerlinth {
namespace {

constexpr std::array<std::string_view, kStdlibFnCount> kStdlibFnNames = {
    "encrypted", "ciphertext_hash_of", "keccak",          "encode",       "decode",
    "destroy",   "freeze",             "rand_pq",         "min",          "max",
    "abs",       "pow",                "sqrt",            "decrypt_in_test", "measure_gas",
    "expect_revert", "as_caller",      "advance_time",    "deploy",       "random_address",
};
// These checks pin entries 8 and 19. A missing name would otherwise still compile, leaving an
// empty view at the end of the table.
static_assert(kStdlibFnNames[static_cast<std::size_t>(StdlibFnKind::Min)] == "min");
static_assert(kStdlibFnNames[static_cast<std::size_t>(StdlibFnKind::RandomAddress)] == "random_address");

}  // namespace

std::string_view stdlib_fn_name(StdlibFnKind function) {
  const auto n = static_cast<std::size_t>(function);
  // A number of 20 or more gives an empty view instead of reading past the table.
  return n < kStdlibFnNames.size() ? kStdlibFnNames[n] : std::string_view{};
}

}  // namespace zerlinth
