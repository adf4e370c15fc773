#include "support/keccak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zerlinth {
namespace {

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

// The published Keccak-256 vectors; SHA3-256 gives different digests for both.
TEST(Keccak256, PublishedVectors) {
  EXPECT_EQ(hex(keccak256("")), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(hex(keccak256("abc")), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
}

TEST(Keccak256, BytesAndTextAgree) {
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  EXPECT_EQ(keccak256(std::span<const std::uint8_t>(bytes)), keccak256("abc"));
  EXPECT_EQ(hex(selector_of("transfer(address,uint256)")), "a9059cbb");
}

}  // namespace
}  // namespace zerlinth
