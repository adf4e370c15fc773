#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "ir/validate.h"

namespace zerlinth::driver {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every example compiles with the module validated after each optimizer pass: no pass
// breaks the IR, the fixpoint is reached, and the result still validates.
TEST(OptimizeExamples, EveryPassLeavesAValidModuleAndTheFixpointIsReached) {
  opt::OptimizerOptions validating = opt::OptimizerOptions::deep_check();
  validating.validate = true;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ZERLINTH_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".zl") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++seen;
    CompileResult result = compile(read_file(entry.path()), diag::SourceId{0}, evm::EvmConfig{},
                                   stdlib::StdlibOptions::deep_check(), validating);
    ASSERT_TRUE(result.module.has_value());
    for (const diag::Diagnostic& d : result.diagnostics) {
      EXPECT_NE(d.code.value, 401u) << d.message;
      EXPECT_NE(d.code.value, 403u) << d.message;
    }
    EXPECT_TRUE(ir::validate(*result.module).empty());
  }
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace zerlinth::driver
