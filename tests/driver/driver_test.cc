#include "driver/driver.h"

#include <algorithm>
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
  // Code after `revert_with` is a warning of the last front stage.
  const std::string warned_by_lowering =
      "vault V {\n  total: amount\n  error Stop()\n  action a(v: amount) {\n    revert_with Stop()\n    total = v\n  }\n}\n";
  const auto lowering = check_deep(warned_by_lowering, kSource);
  // The lowering's warning, then the synthesis stage's word on the vault.
  EXPECT_EQ(codes(lowering), (std::vector<std::uint32_t>{433, 606}));
  for (const diag::Diagnostic& d : lowering) EXPECT_EQ(d.severity, diag::Severity::Warning);
}

TEST(Compile, SynthesisFollowsTheLoweringAndItsWarningsFollowTheFrontEnds) {
  // Code after `revert_with` warns in the lowering; the missing metadata warns in synthesis.
  const std::string token =
      "token T {\n  total: amount\n  error Stop()\n  action a(v: amount) {\n    revert_with Stop()\n    total = v\n  }\n}\n";
  EXPECT_EQ(codes(check_deep(token, kSource)), (std::vector<std::uint32_t>{433, 601, 610, 601}));

  auto has_transfer = [](const ir::IrModule& module) {
    for (const auto& function : module.functions) {
      if (function.name.name == "transfer") return true;
    }
    return false;
  };
  const CompileResult compiled = compile(token, kSource, evm::EvmConfig{}, stdlib::StdlibOptions::deep_check(),
                                         opt::OptimizerOptions::deep_check());
  ASSERT_TRUE(compiled.module.has_value());
  EXPECT_TRUE(has_transfer(*compiled.module));
  // The defaults switch every synthesizer off.
  const CompileResult plain = compile(token, kSource, evm::EvmConfig{}, stdlib::StdlibOptions{}, opt::OptimizerOptions{});
  ASSERT_TRUE(plain.module.has_value());
  EXPECT_FALSE(has_transfer(*plain.module));
  EXPECT_EQ(codes(plain.diagnostics), std::vector<std::uint32_t>{433});

  const auto lowered = compile_to_ir(token, kSource);
  ASSERT_TRUE(std::holds_alternative<ir::IrModule>(lowered));
  EXPECT_FALSE(has_transfer(std::get<ir::IrModule>(lowered)));
}

TEST(CompileToIr, DropsWarningsOnSuccessAndReturnsErrorsOtherwise) {
  const std::string warned =
      "vault V {\n  total: amount\n  error Stop()\n  action a(v: amount) {\n    revert_with Stop()\n    total = v\n  }\n}\n";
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

// Refusals of an `only` guard point at the guard, from `only` to the end of its principal.
TEST(CheckDeep, GuardRefusalsPointAtTheGuard) {
  struct Case {
    std::string source;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"module M {\n  action a() only owner { }\n}\n", 421},
      {"module M {\n  action a() only first_time_caller { }\n}\n", 518},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto diagnostics = check_deep(c.source, kSource);
    ASSERT_EQ(codes(diagnostics), std::vector<std::uint32_t>{c.code});
    const std::size_t start = c.source.find("only");
    const std::size_t end = c.source.find(" { }");
    EXPECT_EQ(diagnostics.front().span.start, start);
    EXPECT_EQ(diagnostics.front().span.end, end);
  }
}

// An operation the back end cannot build is refused whether or not the optimizer would have
// removed it as unused: optimized and -O0 report the same errors.
TEST(Compile, RefusalsDoNotDependOnTheOptimizer) {
  const std::string unused_refused[] = {
      "module M {\n  struct P { m: map<address, amount>, n: amount }\n  ps: [P]\n  action a() {\n    let p = ps[0]\n  }\n}\n",
  };
  for (const std::string& source : unused_refused) {
    SCOPED_TRACE(source);
    const CompileResult optimized =
        compile(source, kSource, evm::EvmConfig{}, stdlib::StdlibOptions{}, opt::OptimizerOptions{});
    const CompileResult plain =
        compile(source, kSource, evm::EvmConfig{}, stdlib::StdlibOptions{}, opt::OptimizerOptions::passes_off());
    EXPECT_EQ(codes(optimized.diagnostics), std::vector<std::uint32_t>{516});
    EXPECT_EQ(optimized.diagnostics, plain.diagnostics);
  }
}

// Struct and choice parameters and results cross the ABI as tuples and `uint8`, with and
// without the optimizer.
TEST(Compile, StructAndChoiceParametersAndResultsBuild) {
  const std::string records = "  struct P { a: amount, b: amount }\n";
  const std::string cases[] = {
      "module M {\n" + records + "  total: amount\n  action a(p: P) { total = p.b }\n}\n",
      "module M {\n" + records + "  last: P\n  view v() returns P { last }\n}\n",
  };
  for (const std::string& source : cases) {
    SCOPED_TRACE(source);
    for (const opt::OptimizerOptions& optimizer : {opt::OptimizerOptions{}, opt::OptimizerOptions::passes_off()}) {
      const CompileResult compiled =
          compile(source, kSource, evm::EvmConfig{}, stdlib::StdlibOptions{}, optimizer);
      EXPECT_EQ(codes(compiled.diagnostics), std::vector<std::uint32_t>{});
    }
  }
}

// Structs nested in pairs forty deep have 2^40 members: every whole-value copy, store,
// delete, ABI type and getter is refused or left out by a bound, instead of generating code
// (or text) for each member.
TEST(Compile, StructsNestedWithoutEndAreRefusedNotExpanded) {
  std::string source = "module M {\n  struct S0 { a: amount, b: amount }\n";
  for (int i = 1; i < 40; ++i) {
    source += "  struct S" + std::to_string(i) + " { p: S" + std::to_string(i - 1) + ", q: S" + std::to_string(i - 1) + " }\n";
  }
  source += "  g: [S39]\n  public h: map<address, S39>\n  view v() returns S39 { h[caller] }\n"
            "  action s(x: S39) { h[caller] = x }\n  action c() {\n    let y = h[caller]\n    append g { p: y.p, q: y.q }\n"
            "    delete h[caller]\n  }\n}\n";
  for (const opt::OptimizerOptions& optimizer : {opt::OptimizerOptions{}, opt::OptimizerOptions::passes_off()}) {
    const CompileResult compiled = compile(source, kSource, evm::EvmConfig{}, stdlib::StdlibOptions{}, optimizer);
    const std::vector<std::uint32_t> found = codes(compiled.diagnostics);
    EXPECT_NE(std::find(found.begin(), found.end(), 505u), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), 516u), found.end());
  }
}

}  // namespace
}  // namespace zerlinth::driver
