#include "ir/annotation_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace zerlinth::ir {
namespace {

TEST(AnnotationNames, SuggestionsCountCharactersAndInvalidBytes) {
  struct Case {
    std::string_view name;
    std::string written;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"known name in another case", "Precompute", "precompute"},
      {"one typo", "precompte", "precompute"},
      {"three edits are too far", "prxcxmpxte", std::nullopt},
      {"a two-byte letter is one substitution", "pr\xC3\xA9" "compute", "precompute"},
      // A lead byte followed by letters is one invalid byte, and the letters stay letters.
      {"a cut sequence is one unit per byte", "precom\xE2ute", "precompute"},
      // Two overlong forms are four characters: two substitutions and two deletions away.
      {"an overlong form is two invalid bytes", "gas_budg\xC0\x80\xC0\x80", std::nullopt},
      {"far too long", std::string(40, 'x'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(suggest_annotation(c.written), c.expected);
  }
}

}  // namespace
}  // namespace zerlinth::ir
