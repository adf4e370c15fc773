/*
 * Checks the small value types behind diagnostics: how a code is written, how help is attached to
 * a diagnostic, and how spans join, compare and hash.
 */
#include "diag/diagnostic.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zerlinth::diag {
namespace {

TEST(DiagCode, TextForm) {
  struct Case { std::uint32_t number; std::string_view text; };
  // Numbers are padded with zeros to three digits, and longer ones are kept whole.
  const Case cases[] = {{0, "E000"}, {7, "E007"}, {99, "E099"}, {518, "E518"}, {1234, "E1234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(to_string(DiagCode{c.number}), c.text);
  }
}

TEST(Diagnostic, HelpIsReplacedAndMayBeEmpty) {
  const Span at{SourceId{0}, 1, 2};
  Diagnostic twice = Diagnostic::error(DiagCode{5}, "m", at).with_help("first").with_help("second");
  EXPECT_EQ(twice.help, "second");
  EXPECT_EQ(twice.severity, Severity::Error);

  Diagnostic empty = Diagnostic::warning(DiagCode{5}, "m", at).with_help("");
  // Empty help still counts as present, unlike a diagnostic that was given none.
  ASSERT_TRUE(empty.help.has_value());
  EXPECT_EQ(*empty.help, "");
  EXPECT_EQ(empty.severity, Severity::Warning);
  EXPECT_FALSE(Diagnostic::error(DiagCode{5}, "m", at).help.has_value());
}

TEST(Span, JoinCoversBothAndKeepsFirstSource) {
  struct Case { Span a, b, joined; };
  // Joining takes the smaller start and the larger end. In the last case the sources differ: 3 is
  // kept, yet the offsets still combine to 1 and 7.
  const Case cases[] = {
      {{SourceId{0}, 2, 4}, {SourceId{0}, 10, 12}, {SourceId{0}, 2, 12}},
      {{SourceId{0}, 5, 9}, {SourceId{0}, 6, 7}, {SourceId{0}, 5, 9}},
      {{SourceId{3}, 6, 7}, {SourceId{9}, 1, 2}, {SourceId{3}, 1, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " + " << c.b);
    EXPECT_EQ(c.a.join(c.b), c.joined);
  }
}

TEST(Span, SourceTakesPartInEqualityAndHashing) {
  // The third span repeats the first and collapses into it; the second differs in its source alone
  // and stays.
  std::unordered_set<Span> keys{Span{SourceId{0}, 1, 2}, Span{SourceId{1}, 1, 2}, Span{SourceId{0}, 1, 2}};
  EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
}  // namespace zerlinth::diag
