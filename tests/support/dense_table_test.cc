#include "support/dense_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace zerlinth {
namespace {

TEST(DenseTable, NearAndFarNumbersKeepTheirEntries) {
  DenseTable<std::uint32_t> table(10);
  EXPECT_EQ(table.find(3), nullptr);
  EXPECT_EQ(table.get(3), 0u);
  table.at(3) = 7;
  // A number far past the expected size (a damaged module's) must not grow the vector to it.
  table.at(4000000000u) = 9;
  ++table.at(4000000000u);
  ASSERT_NE(table.find(3), nullptr);
  EXPECT_EQ(*table.find(3), 7u);
  EXPECT_EQ(table.get(4000000000u), 10u);
  EXPECT_EQ(table.find(3999999999u), nullptr);
  EXPECT_EQ(table.get(2), 0u);
}

TEST(DenseTable, EntriesHoldValuesThatOwnMemory) {
  DenseTable<std::vector<int>> table;
  table.at(1).push_back(4);
  table.at(200).push_back(5);
  table.at(1).push_back(6);
  EXPECT_EQ(*table.find(1), (std::vector<int>{4, 6}));
  EXPECT_EQ(*table.find(200), std::vector<int>{5});
  EXPECT_EQ(table.find(7), nullptr);
}

}  // namespace
}  // namespace zerlinth
