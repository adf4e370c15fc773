// Peak heap of a whole check (lexer to bytecode, plus the lint) per byte of source, and
// the peak reached by the end of each stage, on the generated programs.
//
//   make bench && build-release/bin/memory_bench

#include <benchmark/benchmark.h>

#include <string>

#include "driver/lint_check.h"
#include "heap_counter.h"
#include "lexer/transform.h"
#include "lower/lower.h"
#include "parser/parser.h"
#include "privacy/analyzer.h"
#include "program_generator.h"
#include "resolver/resolver.h"
#include "types/checker.h"

namespace {

using namespace zerlinth;
constexpr diag::SourceId kSource{0};

void start_counting() {
  bench::heap_live_bytes = 0;
  bench::heap_peak_bytes = 0;
  bench::heap_counting = true;
}

double per_source_byte(std::size_t bytes, const std::string& text) {
  return static_cast<double>(bytes) / static_cast<double>(text.size());
}

// The peak heap of `check_and_lint`, as the server runs it on every edit.
void BM_CheckPeakHeap(benchmark::State& state) {
  const std::string text = bench::generated_program(static_cast<std::size_t>(state.range(0)));
  double ratio = 0;
  for (auto _ : state) {
    start_counting();
    benchmark::DoNotOptimize(lint::check_and_lint(text, kSource));
    bench::heap_counting = false;
    ratio = per_source_byte(bench::heap_peak_bytes.load(), text);
  }
  state.counters["source_bytes"] = static_cast<double>(text.size());
  state.counters["peak_heap_per_source_byte"] = ratio;
}
BENCHMARK(BM_CheckPeakHeap)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The heap each front stage leaves live, and the peak so far, per byte of source.
void BM_FrontStagesHeap(benchmark::State& state) {
  const std::string text = bench::generated_program(100000);
  for (auto _ : state) {
    start_counting();
    auto [tokens, lexical] = lexer::tokenize(text, kSource);
    state.counters["1_tokens_live"] = per_source_byte(bench::heap_live_bytes.load(), text);
    auto [file, syntax] = parser::parse(std::move(tokens), kSource);
    state.counters["2_tree_live"] = per_source_byte(bench::heap_live_bytes.load(), text);
    state.counters["2_tree_peak"] = per_source_byte(bench::heap_peak_bytes.load(), text);
    auto [resolved, names] = resolver::resolve(std::move(*file), kSource);
    state.counters["3_resolved_live"] = per_source_byte(bench::heap_live_bytes.load(), text);
    types::TypedFile typed = types::typecheck(std::move(resolved));
    state.counters["4_typed_live"] = per_source_byte(bench::heap_live_bytes.load(), text);
    privacy::PrivacyCheckedFile checked = privacy::analyze_privacy(std::move(typed));
    state.counters["5_privacy_live"] = per_source_byte(bench::heap_live_bytes.load(), text);
    auto [module, lowering] = lower::build_ir(std::move(checked));
    state.counters["6_ir_live"] = per_source_byte(bench::heap_live_bytes.load(), text);
    state.counters["6_ir_peak"] = per_source_byte(bench::heap_peak_bytes.load(), text);
    bench::heap_counting = false;
    benchmark::DoNotOptimize(module);
  }
}
BENCHMARK(BM_FrontStagesHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
