// Golden IR texts of the synthesized surfaces: each tests/stdlib/testdata/NAME.zl is lowered,
// synthesized with every synthesizer on (permissive) and printed, and the text is compared
// with NAME.ir. With ZERLINTH_UPDATE_GOLDEN=1 the .ir files are rewritten instead; review the
// diff as a change of behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ir/print.h"
#include "synthesized.h"
#include "well_formed.h"

namespace zerlinth::stdlib {
namespace {

namespace fs = std::filesystem;

fs::path testdata() { return fs::path(ZERLINTH_TESTDATA_DIR) / "stdlib" / "testdata"; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The printed module, then the synthesis diagnostics, one per line.
std::string golden_text(const testing::Synthesized& synthesized) {
  std::string text = ir::print_module(synthesized.module);
  if (!synthesized.diagnostics.empty()) text += "\n";
  for (const std::string& line : testing::described(synthesized.diagnostics)) text += "-- " + line + "\n";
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

TEST(Golden, SynthesizedModulesMatchTheirIrText) {
  const bool update = std::getenv("ZERLINTH_UPDATE_GOLDEN") != nullptr;
  const std::vector<fs::path> sources = golden_sources();
  ASSERT_FALSE(sources.empty()) << "no golden sources under " << testdata();
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.filename().string());
    auto synthesized = testing::synthesize_source(read_file(source));
    ASSERT_TRUE(synthesized.has_value());
    EXPECT_EQ(testing::problems_of(synthesized->module, synthesized->lowered.functions.size()),
              std::vector<std::string>{});

    const std::string actual = golden_text(*synthesized);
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
}  // namespace zerlinth::stdlib
