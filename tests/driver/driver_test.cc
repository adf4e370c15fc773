#include "driver/driver.h"

#include <gtest/gtest.h>

#include "ir/print.h"

namespace zerlinth::driver {
namespace {

constexpr diag::SourceId kSource{0};

std::vector<std::uint32_t> codes(const std::vector<diag::Diagnostic>& diagnostics) {
  std::vector<std::uint32_t> out;
  for (const diag::Diagnostic& d : diagnostics) out.push_back(d.code.value);
  return out;
}

TEST(CheckDeep, ALexicalErrorStopsBeforeTheParser) {
  // Without the stop, the parser would also complain about the broken field.
  const auto diagnostics = check_deep("token T {\n  x: \"never closed\n  y: amount amount\n}\n", kSource);
  ASSERT_FALSE(diagnostics.empty());
  for (std::uint32_t code : codes(diagnostics)) EXPECT_LE(code, 10u);
}

TEST(CheckDeep, AnUnresolvedNameStopsBeforeTheTypeChecker) {
  const auto diagnostics = check_deep("token T {\n  action a() {\n    let x = missing + true\n  }\n}\n", kSource);
  EXPECT_EQ(codes(diagnostics), std::vector<std::uint32_t>{102});
}

TEST(CheckDeep, WarningsDoNotStopThePipeline) {
  // `only owner` without an `owner` field is a warning of the last front stage.
  const std::string warned_by_lowering =
      "vault V {\n  total: amount\n  action a(v: amount)\n    only owner\n  {\n    total = v\n  }\n}\n";
  const auto lowering = check_deep(warned_by_lowering, kSource);
  ASSERT_EQ(lowering.size(), 1u);
  EXPECT_EQ(lowering[0].code.value, 421u);
  EXPECT_EQ(lowering[0].severity, diag::Severity::Warning);
}

TEST(CompileToIr, DropsWarningsOnSuccessAndReturnsErrorsOtherwise) {
  const std::string warned =
      "vault V {\n  total: amount\n  action a(v: amount)\n    only owner\n  {\n    total = v\n  }\n}\n";
  const auto module = compile_to_ir(warned, kSource);
  ASSERT_TRUE(std::holds_alternative<ir::IrModule>(module));
  EXPECT_FALSE(std::get<ir::IrModule>(module).functions.empty());

  const auto failed = compile_to_ir("token T {\n  action a() {\n    let x = missing\n  }\n}\n", kSource);
  ASSERT_TRUE(std::holds_alternative<std::vector<diag::Diagnostic>>(failed));
  EXPECT_EQ(codes(std::get<std::vector<diag::Diagnostic>>(failed)), std::vector<std::uint32_t>{102});
}

TEST(CheckDeep, HandsOnTheModuleCompileToIrGives) {
  const std::vector<std::string> texts = {
      // warnings only: the module is kept next to the warning
      "vault V {\n  total: amount\n  action a(v: amount)\n    only owner\n  {\n    total = v\n  }\n}\n",
      // clean
      "token T {\n  owner: address\n  total: amount\n  action mint(v: amount) only owner {\n    total += v\n  }\n}\n",
      // an unresolved name: no module
      "token T {\n  action a() {\n    let x = missing\n  }\n}\n",
      // a lexical error: no module
      "token T {\n  x: \"never closed\n}\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::vector<std::string> handed;
    const auto diagnostics =
        check_deep(text, kSource, [&](const ir::IrModule& module) { handed.push_back(ir::print_module(module)); });
    EXPECT_EQ(diagnostics, check_deep(text, kSource));
    const auto lowered = compile_to_ir(text, kSource);
    const auto* module = std::get_if<ir::IrModule>(&lowered);
    if (module) {
      EXPECT_EQ(handed, std::vector<std::string>{ir::print_module(*module)});
    } else {
      EXPECT_TRUE(handed.empty());
    }
  }
}

}  // namespace
}  // namespace zerlinth::driver
