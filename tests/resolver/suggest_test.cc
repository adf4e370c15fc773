#include "resolver/suggest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zerlinth::resolver {
namespace {

TEST(Suggest, PicksTheFirstStrictlyClosestCandidateWithinTwoEdits) {
  struct Case {
    const char* name;
    std::string wanted;
    std::vector<std::string> candidates;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"one substitution", "balanse", {"owner", "balance"}, "balance"},
      {"two edits", "blance_", {"balance"}, "balance"},
      {"three edits are too far", "bxlxnxe", {"balance"}, std::nullopt},
      {"exact name", "total", {"total"}, "total"},
      {"tie keeps the earlier candidate", "cat", {"bat", "cap"}, "bat"},
      {"strictly closer later candidate wins", "totl", {"toxyl", "total"}, "total"},
      {"equal later candidate does not replace", "abcd", {"abxy", "abcx", "abcy"}, "abcx"},
      {"candidates of two bytes are skipped", "ab", {"ab", "abc"}, "abc"},
      {"only short candidates", "x", {"x", "y", "xy"}, std::nullopt},
      {"no candidates", "anything", {}, std::nullopt},
      {"empty name reaches three-byte candidates", "", {"abc"}, std::nullopt},
      {"empty name and a two-edit candidate", "", {"ab", "abc"}, std::nullopt},
      // 語 is three bytes but one scalar value: one insertion, not three.
      {"distance counts scalar values", "日本x", {"日本語x"}, "日本語x"},
      {"accented letter is one substitution", "naive_vote", {"naïve_vote"}, "naïve_vote"},
      {"malformed bytes do not break the search", std::string("ab\xff"), {"abc"}, "abc"},
      // Each byte of an encoded surrogate is invalid on its own: three characters, not one,
      // so `abc` plus them is three edits from `abcde`.
      {"an encoded surrogate is three invalid bytes", std::string("abc\xED\xA0\x80"), {"abcde"}, std::nullopt},
      {"an overlong form is two invalid bytes", std::string("abcd\xC0\x80"), {"abcde"}, "abcde"},
      {"an invalid byte matches the same byte", std::string("abc\xFF"), {"xbc\xFF"}, "xbc\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(suggest(c.wanted, c.candidates), c.expected);
  }
}

TEST(Suggest, VeryLongNamesAreComparedWithoutQuadraticWork) {
  const std::string long_name(200000, 'a');
  std::string near = long_name;
  near[100000] = 'b';
  std::vector<std::string> candidates = {long_name + "xyz", near};
  // Three extra letters are too far; one substitution is close enough.
  EXPECT_EQ(suggest(long_name, candidates), near);
}

}  // namespace
}  // namespace zerlinth::resolver
