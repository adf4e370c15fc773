// Golden IR texts: each tests/lower/testdata/NAME.zl is lowered and printed, and the text is
// compared with NAME.ir. With ZERLINTH_UPDATE_GOLDEN=1 the .ir files are rewritten instead;
// review the diff as a change of behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ir/print.h"
#include "ir/validate.h"
#include "lower_source.h"
#include "support/golden.h"

namespace zerlinth::lower {
namespace {

using namespace ir;

namespace fs = std::filesystem;
using testing::describe;
using testing::lower_source;

fs::path testdata() { return fs::path(ZERLINTH_TESTDATA_DIR) / "lower" / "testdata"; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string diagnostic_line(std::string_view stage, const zerlinth::diag::Diagnostic& d) {
  return "-- " + std::string(stage) + " " + zerlinth::diag::to_string(d.code) + (d.is_error() ? " error " : " warning ") +
         std::to_string(d.span.start) + ".." + std::to_string(d.span.end) + ": " + d.message + "\n";
}

// The printed module, then the front end's and the lowering's diagnostics, one per line. The
// front end's errors are shown rather than refused: some lowering rules (an exit inside an
// encrypted branch) only meet programs the front end already rejects.
std::string golden_text(const testing::Lowered& lowered) {
  std::string text = print_module(*lowered.module);
  if (!lowered.upstream.empty() || !lowered.diagnostics.empty()) text += "\n";
  for (const auto& d : lowered.upstream) text += diagnostic_line("front end", d);
  for (const auto& d : lowered.diagnostics) text += diagnostic_line("lowering", d);
  return text;
}

std::vector<fs::path> golden_sources() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(testdata())) {
    if (entry.path().extension() == ".zl") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Golden, LoweredModulesMatchTheirIrText) {
  const bool update = zerlinth::testing::update_goldens();
  const std::vector<fs::path> sources = golden_sources();
  ASSERT_FALSE(sources.empty()) << "no golden sources under " << testdata();
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.filename().string());
    testing::Lowered lowered = lower_source(read_file(source));
    ASSERT_TRUE(lowered.module.has_value());
    EXPECT_EQ(validate(*lowered.module), std::vector<zerlinth::diag::Diagnostic>{});

    const std::string actual = golden_text(lowered);
    fs::path expected_path = source;
    expected_path.replace_extension(".ir");
    if (update) {
      std::ofstream(expected_path, std::ios::binary) << actual;
      continue;
    }
    ASSERT_TRUE(fs::exists(expected_path)) << "missing " << expected_path << "; run with ZERLINTH_UPDATE_GOLDEN=1";
    EXPECT_EQ(actual, read_file(expected_path));
  }
}

}  // namespace
}  // namespace zerlinth::lower
