#include "cli/zerlinthc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace zerlinth::cli {
namespace {

// The examples that show a refusal by intent, each with the error codes it must fail with
// (in any order). Every other example must pass `zerlinthc check` without an error.
// None does in this release.
const std::map<std::string, std::vector<std::string>> kRefusals = {};

struct Checked {
  int status = -1;
  std::vector<nlohmann::json> reports;
  std::string err;
};

Checked check(const std::filesystem::path& file) {
  std::istringstream in;
  std::ostringstream out, err;
  Checked checked;
  const std::vector<std::string> args = {"check", "--format", "json", file.string()};
  checked.status = run(args, in, out, err, Environment{});
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) checked.reports.push_back(nlohmann::json::parse(line));
  checked.err = err.str();
  return checked;
}

std::vector<std::filesystem::path> examples() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ZERLINTH_SOURCE_DIR) / "examples"))
    if (entry.path().extension() == ".zl") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Users copy the examples: each passes the check with no error, no critical lint finding
// and no guard that would make an action revert on every call (E421) — except an example
// that shows a refusal, which fails with exactly its own errors.
TEST(Examples, EachIsCleanUnderCheckOrFailsWithExactlyItsRefusal) {
  const std::vector<std::filesystem::path> files = examples();
  ASSERT_FALSE(files.empty());
  std::size_t refusals_seen = 0;
  for (const std::filesystem::path& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const Checked checked = check(file);
    EXPECT_EQ(checked.err, "");
    std::vector<std::string> errors;
    for (const nlohmann::json& report : checked.reports) {
      const std::string code = report.at("code").get<std::string>();
      EXPECT_NE(code, "E421") << report.at("message").get<std::string>();
      if (report.at("severity").get<int>() == 1) errors.push_back(code);
    }
    std::sort(errors.begin(), errors.end());
    const auto refusal = kRefusals.find(name);
    if (refusal == kRefusals.end()) {
      EXPECT_EQ(checked.status, 0);
      EXPECT_EQ(errors, std::vector<std::string>{});
      continue;
    }
    ++refusals_seen;
    std::vector<std::string> expected = refusal->second;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(errors, expected);
  }
  EXPECT_EQ(refusals_seen, kRefusals.size()) << "a refusal example listed here is missing from examples/";
}

}  // namespace
}  // namespace zerlinth::cli
