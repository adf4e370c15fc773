#include "ir/value_map.h"

#include <gtest/gtest.h>

#include <string>

namespace zerlinth::ir {
namespace {

// Entries set out of order, replaced, refused by emplace, and looked up past the end.
TEST(ValueMap, BehavesAsAMapFromValues) {
  ValueMap<std::string> names;
  EXPECT_EQ(names.find(Value{0}), names.end());
  names.insert_or_assign(Value{5}, "five");
  names.insert_or_assign(Value{1}, "one");
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names.find(Value{0}), names.end());
  EXPECT_EQ(names.find(Value{4}), names.end());
  EXPECT_EQ(names.find(Value{6}), names.end());
  ASSERT_NE(names.find(Value{5}), names.end());
  EXPECT_EQ(names.find(Value{5})->second, "five");

  EXPECT_FALSE(names.emplace(Value{5}, "other"));
  EXPECT_EQ(names.find(Value{5})->second, "five");
  EXPECT_TRUE(names.emplace(Value{0}, "zero"));
  names.insert_or_assign(Value{1}, "uno");
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.find(Value{1})->second, "uno");
  EXPECT_TRUE(names.contains(Value{0}));
  EXPECT_FALSE(names.contains(Value{2}));

  // A stray number far past the others keeps its entry without growing the table to it.
  names.insert_or_assign(Value{4000000000u}, "far");
  EXPECT_EQ(names.find(Value{4000000000u})->second, "far");
  EXPECT_FALSE(names.contains(Value{3999999999u}));
  EXPECT_EQ(names.size(), 4u);
}

}  // namespace
}  // namespace zerlinth::ir
