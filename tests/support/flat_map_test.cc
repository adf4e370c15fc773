#include "support/flat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

namespace zerlinth {
namespace {

// A hash that sends many keys to the same home slot, so probe runs are long and erasing
// has to shift them back.
struct Crowded {
  std::size_t operator()(std::uint32_t key) const { return key % 7; }
};

// The same random sequence of inserts, assignments, erases and lookups against the
// standard map, with a plain and a crowded hash.
template <class Hash>
void agrees_with_the_standard_map(std::uint32_t key_range) {
  FlatMap<std::uint32_t, std::string, Hash> flat;
  std::unordered_map<std::uint32_t, std::string> reference;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    const std::uint32_t key = random() % key_range;
    const std::string value = std::to_string(step);
    switch (random() % 5) {
      case 0: {
        const bool added = flat.emplace(key, value).second;
        EXPECT_EQ(added, reference.emplace(key, value).second);
        break;
      }
      case 1:
        flat.insert_or_assign(key, value);
        reference.insert_or_assign(key, value);
        break;
      case 2: EXPECT_EQ(flat.erase(key), reference.erase(key)); break;
      case 3: flat[key] += "x"; reference[key] += "x"; break;
      default: {
        const auto found = flat.find(key);
        const auto expected = reference.find(key);
        ASSERT_EQ(found == flat.end(), expected == reference.end());
        if (found != flat.end()) EXPECT_EQ(found->second, expected->second);
      }
    }
    ASSERT_EQ(flat.size(), reference.size());
  }
  std::size_t visited = 0;
  for (const auto& [key, value] : flat) {
    ASSERT_TRUE(reference.contains(key));
    EXPECT_EQ(reference.at(key), value);
    ++visited;
  }
  EXPECT_EQ(visited, reference.size());
}

TEST(FlatMap, AgreesWithTheStandardMap) {
  agrees_with_the_standard_map<std::hash<std::uint32_t>>(3000);
  agrees_with_the_standard_map<Crowded>(300);
}

TEST(FlatMap, IteratesInInsertionOrderUntilAnErase) {
  FlatMap<int, int> map;
  for (int i = 0; i < 100; ++i) map.emplace(99 - i, i);
  int expected = 0;
  for (const auto& entry : map) EXPECT_EQ(entry.second, expected++);
  EXPECT_EQ(map.at(0), 99);
  EXPECT_THROW((void)map.at(100), std::out_of_range);
  EXPECT_EQ(map.count(5), 1u);
  EXPECT_FALSE(map.contains(-1));
}

}  // namespace
}  // namespace zerlinth
