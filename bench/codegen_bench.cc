// The EVM code generation (code, assembly, ABI, layout) of generated programs of 1,000 to
// 100,000 lines, after synthesis and the optimizer as the deep check runs them: its lines per
// second (items_per_second) should stay flat as the program grows.
//
//   make bench && build-release/bin/codegen_bench

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <variant>

#include "driver/driver.h"
#include "evm/codegen.h"
#include "opt/optimize.h"
#include "program_generator.h"
#include "stdlib/synthesize.h"

namespace {

using namespace zerlinth;
constexpr diag::SourceId kSource{0};

void BM_CodegenEvm(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  auto lowered = driver::compile_to_ir(bench::generated_program(lines), kSource);
  if (!std::holds_alternative<ir::IrModule>(lowered)) {
    state.SkipWithError("the generated program does not lower");
    return;
  }
  auto [synthesized, synthesis] =
      stdlib::lower_stdlib(std::get<ir::IrModule>(std::move(lowered)), stdlib::StdlibOptions::deep_check());
  auto [module, optimizer] = opt::optimize(std::move(synthesized), opt::OptimizerOptions::deep_check());
  const evm::EvmConfig config;
  std::size_t runtime = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ir::IrModule copy = module;
    state.ResumeTiming();
    evm::EvmArtifact artifact = evm::codegen_evm(std::move(copy), config);
    runtime = artifact.runtime.size();
    benchmark::DoNotOptimize(artifact);
  }
  state.counters["runtime_bytes"] = static_cast<double>(runtime);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_CodegenEvm)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
