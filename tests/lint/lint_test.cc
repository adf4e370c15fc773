#include "lint/lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint/category.h"

namespace zerlinth::lint {
namespace {

std::vector<std::string_view> codes_of(const std::vector<Finding>& findings) {
  std::vector<std::string_view> codes;
  for (const Finding& finding : findings) codes.push_back(finding.code);
  return codes;
}

TEST(LintSource, SourceScanFindingsAreSuppressedByMarkers) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string_view> codes;
  };
  const Case cases[] = {
      {"no marker", "function f\nx: string", {"L003", "L006"}},
      {"marker far from the finding", "-- @allow(L006)\nfunction f\n\n\nx: string", {"L003"}},
      {"first entry only", "-- @allow(L003, L006)\nfunction f\nx: string", {"L006"}},
      {"two markers", "-- @allow(L003) @allow( L006 )\nfunction f\nx: string", {}},
      {"lower case suppresses nothing", "-- @allow(l003)\nfunction f", {"L003"}},
      {"all findings of a code", "function a function b -- @allow(L003)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codes_of(lint_source(c.text, diag::SourceId{0})), c.codes);
  }
}

TEST(Category, TextForms) {
  EXPECT_EQ(to_string(Category::Reentrancy), "reentrancy");
  EXPECT_EQ(to_string(Category::AccessControl), "access-control");
  EXPECT_EQ(to_string(Category::PostQuantum), "post-quantum");
  EXPECT_EQ(to_string(Category::ZkDisclosure), "zk-disclosure");
  EXPECT_EQ(to_string(Category::GasDos), "gas-dos");
  EXPECT_EQ(to_string(Category::Timestamp), "timestamp");
}

}  // namespace
}  // namespace zerlinth::lint
