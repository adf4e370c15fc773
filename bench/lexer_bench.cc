// Lexer throughput over a generated ~1 MB Zerlinth source, and the peak heap memory one
// tokenize call needs per MB of source.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZERLINTH_BUILD_BENCH=ON
//   ninja -C build-bench lexer_bench && build-bench/bin/lexer_bench

#include <benchmark/benchmark.h>

#include <string>

#include "heap_counter.h"
#include "lexer/transform.h"
#include "support/fill.h"

namespace {

// One section of a vault contract: comments, declarations, guards, statements,
// expressions, strings, hex and duration literals; `{}` is the section number, so names
// differ from section to section.
constexpr std::string_view kSection[] = {
    "  -- Section {}: deposits, positions and the payout schedule of this pool.\n",
    "  (* Positions are kept per holder; the (* nested *) note explains why\n"
    "     withdrawals wait for the lock period before they are released. *)\n",
    "  @slot({})\n",
    "  public field balance_{}: map<address, amount>\n",
    "  encrypted field secret_{}: ciphertext<amount>\n",
    "  field status_{}: choice = [\"open\", \"closed\", paused]\n",
    "  struct Position_{} {\n    owner: address,\n    size: amount,\n    opened: time,\n  }\n",
    "  event Deposited_{}(who: address indexed, value: amount)\n",
    "  error Insufficient_{}(needed: amount, available: amount)\n\n",
    "  @non_reentrant\n",
    "  action deposit_{}(value: amount, memo: text) only holders when value > 0 && value <= 1_000_000 {\n",
    "    let fee = value * 3 / 1000 + (value % 7)\n",
    "    let lock = 30 days + 12 hours\n",
    "    if balance_{}[caller] + value >= 0xffff_ffff_ffff_ffff {\n",
    "      revert_with Insufficient_{}(value, fee)\n",
    "    } else {\n",
    "      balance_{}[caller] += value - fee\n",
    "    }\n",
    "    for each p in positions_{} {\n",
    "      emit Deposited_{}(p.owner, p.size << 2)\n",
    "    }\n",
    "    transfer fee from treasury to owner\n",
    "    emit Deposited_{}(caller, value)\n",
    "    return \"deposit accepted: \\u{2713} for \\\"pool {}\\\"\\n\"\n",
    "  }\n\n",
    "  view total_{} returns amount { balance_{}[owner] + 42 }\n\n",
};

// The number goes in twice because the view line of the section has two placeholders, total_{} and
// balance_{}, while the others have one or none. A new line with a third placeholder needs a third
// argument here.
void append_section(std::string& out, int n) {
  const std::string id = std::to_string(n);
  for (std::string_view line : kSection) out += zerlinth::fill(line, {id, id});
}

// Whole sections are added until the text reaches the target, so the result runs over it by up to
// one section plus the closing brace. The brace closes the vault opened in the first line.
std::string generated_source(std::size_t target_bytes) {
  std::string source = "import std.math as m\n\npublic vault Bench anchored_on [\"ethereum\"] upgradeable_by admin {\n";
  for (int n = 0; source.size() < target_bytes; ++n) append_section(source, n);
  source += "}\n";
  return source;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string source = generated_source(std::size_t{1} << 20);
  std::size_t tokens = 0;
  std::size_t diagnostics = 0;
  std::size_t peak_per_call = 0;
  using zerlinth::bench::heap_live_bytes;
  using zerlinth::bench::heap_peak_bytes;
  // Switched on only after the source is built, so the source text is not part of the heap
  // figures.
  zerlinth::bench::heap_counting = true;
  for (auto _ : state) {
    const std::size_t before = heap_live_bytes.load();
    // note_allocation only ever raises the peak, so it is set back to the current level before
    // each call. With 200 bytes live before and a peak of 900, the call needed 700.
    heap_peak_bytes.store(before);
    auto result = zerlinth::lexer::tokenize(source, zerlinth::diag::SourceId{0});
    // Read while the result is still alive, so the returned tokens and diagnostics are part of the
    // peak.
    peak_per_call = heap_peak_bytes.load() - before;
    tokens = result.first.size();
    diagnostics = result.second.size();
    benchmark::DoNotOptimize(result);
  }
  // Off before the counters are stored, whose own allocations would otherwise be counted.
  zerlinth::bench::heap_counting = false;
  const double megabytes = static_cast<double>(source.size()) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
  state.counters["source_MB"] = megabytes;
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["diagnostics"] = static_cast<double>(diagnostics);
  // Bytes become MB, then MB per MB of source: a peak of 30 MB over a 1.5 MB source gives 20.
  state.counters["peak_heap_MB_per_source_MB"] = static_cast<double>(peak_per_call) / (1024.0 * 1024.0) / megabytes;
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
