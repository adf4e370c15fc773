// Runs the built `zerlinthc` on the files in testdata/ and compares its output with the
// expected files next to them. ZERLINTH_UPDATE_GOLDEN=1 rewrites the expected files.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/golden.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTestdata = fs::path(ZERLINTH_TESTDATA_DIR) / "cli" / "testdata";
const fs::path kBinary = fs::path(ZERLINTH_BIN_DIR) / "zerlinthc";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps line endings as they are, so comparisons are exact. A file that cannot be
// opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs the binary in testdata/ (so reports show bare file names) with NO_COLOR unset.
Outcome run_binary(const std::string& args) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // captured output.
  fs::path scratch = fs::temp_directory_path() / ("zerlinthc_golden_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  // The paths are quoted so that spaces survive, but `args` is not: the shell splits it into
  // words, so callers pass text that is ready for a shell.
  std::string command = "cd '" + kTestdata.string() + "' && '" + kBinary.string() + "' " + args + " >'" +
                        (scratch / "out").string() + "' 2>'" + (scratch / "err").string() + "'";
  int raw = std::system(command.c_str());
  // std::system gives a wait status, not an exit code, so it has to be unpacked; -1 means the
  // shell did not exit normally. Both files must be read before the scratch directory is removed.
  Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(scratch / "out"), read_file(scratch / "err")};
  fs::remove_all(scratch);
  return outcome;
}

// In update mode the output becomes the new expected file and nothing is compared; the callers'
// checks of the exit status still apply.
void expect_golden(const std::string& actual, const std::string& golden_name) {
  fs::path golden = kTestdata / golden_name;
  if (zerlinth::testing::update_goldens()) {
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, read_file(golden)) << "golden: " << golden;
}

// Each line must be a whole JSON document: a blank or malformed one makes parse throw and fails
// the test.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST(ZerlinthcBinary, HumanGoldens) {
  ASSERT_TRUE(fs::exists(kBinary)) << kBinary;
  struct Case {
    std::string_view file, golden;
    int status;
  };
  const Case cases[] = {
      {"lexer_error.zl", "lexer_error.out", 1},
      {"warnings_only.zl", "warnings_only.out", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome outcome = run_binary("check " + std::string(c.file));
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, "");
    expect_golden(outcome.out, std::string(c.golden));
  }
}

TEST(ZerlinthcBinary, JsonGolden) {
  ASSERT_TRUE(fs::exists(kBinary)) << kBinary;
  Outcome outcome = run_binary("check --format json warnings_only.zl");
  EXPECT_EQ(outcome.status, 0);
  if (zerlinth::testing::update_goldens()) {
    expect_golden(outcome.out, "warnings_only.jsonl");
    return;
  }
  // Comparing parsed lines ignores key order and spacing within a report, but the reports must
  // come in the same order.
  EXPECT_EQ(json_lines(outcome.out), json_lines(read_file(kTestdata / "warnings_only.jsonl")));
}

TEST(ZerlinthcBinary, UnreadableFileIsOneLineWithStatusTwo) {
  ASSERT_TRUE(fs::exists(kBinary)) << kBinary;
  Outcome outcome = run_binary("check warnings_only.zl no_such_file.zl");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "zerlinthc: error: cannot read `no_such_file.zl`: No such file or directory\n");
  // The readable file is still reported in full, although the other one sets the exit status.
  EXPECT_NE(outcome.out.find("4 warnings\n"), std::string::npos) << outcome.out;
}

}  // namespace
