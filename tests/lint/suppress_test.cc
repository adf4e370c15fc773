/*
 * Checks how `@allow(...)` markers in a source text become suppression codes. The parser works on
 * raw text, so markers count in comments and strings alike, and it takes the trimmed text up to
 * the first comma, closing parenthesis or end of text.
 */
#include "lint/suppress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zerlinth::lint {
namespace {

// Copies the codes in the container's own iteration order, which the expected lists have to
// follow.
std::vector<std::string> codes_of(std::string_view text) {
  auto codes = parse_suppressions(text);
  return {codes.begin(), codes.end()};
}

TEST(Suppressions, MarkerTexts) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"in a comment", "-- @allow(C100)\naction a() {}", {"C100"}},
      {"spaces around the code", "@allow(  C100  )", {"C100"}},
      {"unicode white space around the code", "@allow(\u3000\u00a0C100\u2003\t)", {"C100"}},
      {"only the first entry counts", "@allow(C100, W102)", {"C100"}},
      {"rest of the marker is free text", "@allow(W003,  reason: audited)", {"W003"}},
      {"two markers", "@allow(C100) x @allow(W102)", {"C100", "W102"}},
      {"inside a string", "note = \"@allow(L006)\"", {"L006"}},
      {"empty marker", "@allow()", {}},
      {"only spaces", "@allow(   )", {}},
      {"only spaces before a comma", "@allow( , C100)", {}},
      {"unclosed marker runs to the end", "@allow( C100 ", {"C100"}},
      {"unclosed marker stops at a comma", "@allow(C100, x", {"C100"}},
      {"marker text inside a marker", "@allow(@allow(C1))", {"@allow(C1", "C1"}},
      {"case is kept", "@allow(c100)", {"c100"}},
      {"needs the parenthesis", "@allow C100 allow(C100) @Allow(C100)", {}},
      {"invalid UTF-8 is not white space", "@allow(\xff)", {"\xff"}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codes_of(c.text), c.codes);
  }
}

TEST(Suppressions, ManyUnclosedMarkersStayLinear) {
  // Every entry runs to the end of the text; all but the last few are far longer than
  // any code and are dropped.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "@allow(";
  text += std::string(100000, ' ');
  auto codes = parse_suppressions(text);
  // The last marker holds only spaces and gives nothing. Going backwards from it, the trimmed
  // entries are 7, 14, 21 and 28 bytes long and are kept; the next, at 35 bytes, is already
  // dropped.
  EXPECT_EQ(codes.size(), 4u);
  EXPECT_TRUE(codes.contains("@allow(@allow("));
}

}  // namespace
}  // namespace zerlinth::lint
