// The optimizer on generated modules of 1,000 to 20,000 lines, beside the whole compile of
// the same text, so its share of a compile can be read off.
//
//   make bench && build-release/bin/optimizer_bench

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <variant>

#include "driver/driver.h"
#include "opt/optimize.h"
#include "program_generator.h"
#include "stdlib/synthesize.h"

namespace {

using namespace zerlinth;
constexpr diag::SourceId kSource{0};

// Counts what the blocks hold in instrs, over all functions; anything a block keeps elsewhere is
// left out.
std::size_t instruction_count(const ir::IrModule& module) {
  std::size_t count = 0;
  for (const ir::IrFunction& function : module.functions) {
    for (const ir::IrBlock& block : function.blocks) count += block.instrs.size();
  }
  return count;
}

void BM_Optimize(benchmark::State& state) {
  const std::string text = bench::generated_program(static_cast<std::size_t>(state.range(0)));
  auto lowered = driver::compile_to_ir(text, kSource);
  // The result holds either a module or something else, and std::get would throw on the latter, so
  // the run is reported as failed and left before the loop.
  if (!std::holds_alternative<ir::IrModule>(lowered)) {
    state.SkipWithError("the generated program does not lower");
    return;
  }
  // A reference into lowered, which has to stay alive and unmoved until the counters below are
  // computed.
  const ir::IrModule& module = std::get<ir::IrModule>(lowered);
  const opt::OptimizerOptions options = opt::OptimizerOptions::deep_check();
  for (auto _ : state) {
    // The optimizer consumes its argument, so each iteration needs a fresh copy. Without it, later
    // iterations would work on a moved-from module. The copy is made with the clock stopped.
    state.PauseTiming();
    ir::IrModule copy = module;
    state.ResumeTiming();
    auto [optimized, diagnostics] = opt::optimize(std::move(copy), options);
    if (!diagnostics.empty()) state.SkipWithError("the optimizer reported a problem");
    benchmark::DoNotOptimize(optimized);
  }
  state.counters["instructions"] = static_cast<double>(instruction_count(module));
  // The rate is in instructions of the module before optimization, because module itself is never
  // changed; what the optimizer removes still counts as processed.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(instruction_count(module)));
}
BENCHMARK(BM_Optimize)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The ERC-20 surface the compiler writes for a token, optimized: the same few hundred
// instructions whatever the program's size.
void BM_OptimizeSynthesizedToken(benchmark::State& state) {
  // The text declares no action or view of its own, so the functions come from the synthesis step
  // below.
  const std::string text = "token T {\n  symbol: \"T\"\n  decimals: 18\n  supply: 1000 to deployer\n}\n";
  auto lowered = driver::compile_to_ir(text, kSource);
  if (!std::holds_alternative<ir::IrModule>(lowered)) {
    state.SkipWithError("the token does not lower");
    return;
  }
  // Synthesis runs once, before the loop, so its cost stays out of the timing. The module is moved
  // out of lowered, which must not be read afterwards.
  auto [module, synthesis] =
      stdlib::lower_stdlib(std::get<ir::IrModule>(std::move(lowered)), stdlib::StdlibOptions::deep_check());
  const opt::OptimizerOptions options = opt::OptimizerOptions::deep_check();
  for (auto _ : state) {
    state.PauseTiming();
    ir::IrModule copy = module;
    state.ResumeTiming();
    auto [optimized, diagnostics] = opt::optimize(std::move(copy), options);
    if (!diagnostics.empty()) state.SkipWithError("the optimizer reported a problem");
    benchmark::DoNotOptimize(optimized);
  }
  // Counted after synthesis and before optimization, the size of the input each iteration gets.
  state.counters["instructions"] = static_cast<double>(instruction_count(module));
}
BENCHMARK(BM_OptimizeSynthesizedToken)->Unit(benchmark::kMicrosecond);

// The whole compile with the deep check's configuration, optimizer included.
void BM_Compile(benchmark::State& state) {
  const std::string text = bench::generated_program(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The text is only read, so no paused copy is needed and the whole iteration is timed,
    // including the release of the result.
    driver::CompileResult result = driver::compile(text, kSource, evm::EvmConfig{}, stdlib::StdlibOptions::deep_check(),
                                                   opt::OptimizerOptions::deep_check());
    if (!result.module) state.SkipWithError("the generated program does not compile");
    benchmark::DoNotOptimize(result);
  }
}
// BM_Optimize also runs at 10000 lines, which is the size to compare the two at. The compile
// includes the stdlib synthesis, which the module in BM_Optimize has not gone through.
BENCHMARK(BM_Compile)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
