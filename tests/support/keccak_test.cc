#include "support/keccak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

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

// Short texts are answered from the table of earlier hashes: the answers must stay those of
// the hash itself across the length bound, past the point where the table starts over, and
// from several threads at once.
TEST(Keccak256, RememberedHashesAgreeWithTheHash) {
  const auto direct = [](const std::string& text) {
    return keccak256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  for (std::size_t length : {127u, 128u, 129u, 300u}) {
    const std::string text(length, 'x');
    EXPECT_EQ(keccak256(text), direct(text));
    EXPECT_EQ(keccak256(text), direct(text));
  }
  const auto hash_many = [&](int offset, bool* agreed) {
    for (int i = 0; i < 34000; ++i) {
      const std::string text = "f_" + std::to_string((i * 7 + offset) % 34000) + "(address,uint256)";
      if (keccak256(text) != direct(text)) *agreed = false;
    }
  };
  bool agreed[3] = {true, true, true};
  std::thread first(hash_many, 0, &agreed[0]);
  std::thread second(hash_many, 11, &agreed[1]);
  hash_many(5, &agreed[2]);
  first.join();
  second.join();
  EXPECT_TRUE(agreed[0] && agreed[1] && agreed[2]);
}

}  // namespace
}  // namespace zerlinth
