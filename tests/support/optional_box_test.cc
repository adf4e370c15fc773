/*
 * Checks that `OptionalBox` acts as a value: equality looks at presence first, and copies share
 * nothing.
 */
#include "support/optional_box.h"

#include <gtest/gtest.h>

#include <string>

namespace zerlinth {
namespace {

TEST(OptionalBox, ComparesByPresenceThenValue) {
  const OptionalBox<std::string> empty;
  const OptionalBox<std::string> a(std::string("a"));
  EXPECT_FALSE(empty);
  EXPECT_TRUE(a);
  EXPECT_EQ(empty, OptionalBox<std::string>());
  EXPECT_NE(empty, a);
  EXPECT_NE(a, empty);
  EXPECT_EQ(a, OptionalBox<std::string>(std::string("a")));
  EXPECT_NE(a, OptionalBox<std::string>(std::string("b")));
}

TEST(OptionalBox, CopiesAreDeepAndAssignmentReplaces) {
  OptionalBox<std::string> original(std::string("kept"));
  OptionalBox<std::string> copy = original;
  *copy += " changed";
  // Shared storage would show the appended text here as well.
  EXPECT_EQ(*original, "kept");
  EXPECT_EQ(*copy, "kept changed");

  // Assigning an empty box must drop the held string, not keep it.
  copy = OptionalBox<std::string>();
  EXPECT_FALSE(copy);
  copy = std::string("set");
  EXPECT_EQ(copy->size(), 3u);
  original = copy;
  EXPECT_EQ(*original, "set");
  // Emptying the source of an earlier assignment's target must leave `copy` filled.
  original.reset();
  EXPECT_FALSE(original);
  EXPECT_TRUE(copy);
}

}  // namespace
}  // namespace zerlinth
