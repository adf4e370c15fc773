// Front-end throughput: tokenize + parse over a generated ~1 MB Zerlinth source, and the
// heap the finished syntax tree keeps per byte of source.
//
//   cmake -S . -B build-parser-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZERLINTH_BUILD_TESTS=OFF
//   ninja -C build-parser-bench parser_bench && build-parser-bench/bin/parser_bench

#include <benchmark/benchmark.h>

#include <string>

#include "heap_counter.h"
#include "lexer/transform.h"
#include "parser/parser.h"
#include "support/fill.h"

namespace {

// One section of a token contract; `{}` is the section number so names differ.
constexpr std::string_view kSection =
    "  -- Section {}: balances, allowances and the fee schedule.\n"
    "  @slot({})\n"
    "  public field balance_{}: map<address, amount>\n"
    "  allowance_{}: map<address, map<address, amount>>\n"
    "  encrypted field secret_{}: ciphertext<amount>\n"
    "  status_{}: choice = [\"open\", \"closed\", paused]\n"
    "  Position_{} { holder: address, size: amount, opened: time }\n"
    "  event Moved_{}(sender: address indexed, recipient: address indexed, value: amount)\n"
    "  error Short_{}(needed: amount, available: amount)\n"
    "\n"
    "  @gas_budget(50000)\n"
    "  action send_{}(recipient: address, value: amount)\n"
    "    only holders\n"
    "    when value > 0 && balance_{}[caller] >= value\n"
    "  {\n"
    "    let fee = value * 3 / 1000 + (value % 7)\n"
    "    let unlock = now + 30 days\n"
    "    if balance_{}[caller] < value + fee {\n"
    "      revert_with Short_{}(value + fee, balance_{}[caller])\n"
    "    } else if fee == 0 {\n"
    "      fee = 1\n"
    "    }\n"
    "    balance_{}[caller] -= value + fee\n"
    "    balance_{}[recipient] += value\n"
    "    for each holder in [caller, recipient] {\n"
    "      allowance_{}[holder][caller] = min(allowance_{}[holder][caller], value)\n"
    "    }\n"
    "    match status_{} {\n"
    "      \"open\" => emit Moved_{}(caller, recipient, value)\n"
    "      \"closed\" => { revert_with Short_{}(0, 0) }\n"
    "    }\n"
    "  }\n"
    "\n"
    "  view balance_of_{}(holder: address) returns amount { balance_{}[holder] + 0x00ff }\n"
    "\n";

// The size is tested before each section, so the text passes the target by at most one section and
// the closing brace. The section number makes the declared names unique.
std::string generated_source(std::size_t target_bytes) {
  std::string text = "token Bench {\n  name: \"Benchmark Token\"\n  supply: 1000000 to owner\n";
  for (std::size_t section = 0; text.size() < target_bytes; ++section) {
    const std::string number = std::to_string(section);
    std::string piece(kSection);
    std::string filled;
    // The section has 23 placeholders of two characters, so a number of d digits adds 23 * (d - 2)
    // bytes: 23 for three digits and 184 for ten. The extra 200 bytes therefore cover any number
    // up to ten digits without a reallocation.
    filled.reserve(piece.size() + 200);
    for (std::size_t i = 0; i < piece.size(); ++i) {
      // Only an opening brace directly followed by a closing one is a placeholder; the braces of
      // blocks have a space or a line feed after them and are copied. The length test keeps the
      // look-ahead inside the text.
      if (piece[i] == '{' && i + 1 < piece.size() && piece[i + 1] == '}') {
        filled += number;
        // Skips the closing brace of the pair, which would otherwise be copied after the number.
        ++i;
      } else {
        filled += piece[i];
      }
    }
    text += filled;
  }
  return text + "}\n";
}

// Built on the first call and shared by the benchmarks below, so they all measure the same text.
const std::string& source() {
  static const std::string text = generated_source(1 << 20);
  return text;
}

void TokenizeAndParse(benchmark::State& state) {
  const std::string& text = source();
  for (auto _ : state) {
    // parse takes the tokens over, so they are made anew in every iteration and the lexer is part
    // of the time.
    auto [tokens, lex_diags] = zerlinth::lexer::tokenize(text, zerlinth::diag::SourceId{0});
    auto [file, diags] = zerlinth::parser::parse(std::move(tokens), zerlinth::diag::SourceId{0});
    // A missing tree or a single diagnostic fails the run, since the figure is meant for valid
    // source only.
    if (!file || !diags.empty() || !lex_diags.empty()) state.SkipWithError("the generated source does not parse");
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(TokenizeAndParse)->Unit(benchmark::kMillisecond);

void ParseOnly(benchmark::State& state) {
  const std::string& text = source();
  const auto tokens = zerlinth::lexer::tokenize(text, zerlinth::diag::SourceId{0}).first;
  for (auto _ : state) {
    state.PauseTiming();
    // The copy that parse will consume is made with the clock stopped. Releasing the tree at the
    // end of the iteration is still timed.
    std::vector<zerlinth::lexer::Token> copy = tokens;
    state.ResumeTiming();
    auto [file, diags] = zerlinth::parser::parse(std::move(copy), zerlinth::diag::SourceId{0});
    benchmark::DoNotOptimize(file);
  }
  // The rate is per byte of source although the input is tokens, so it can be set beside
  // TokenizeAndParse.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);

// Heap held by the finished tree per byte of source. The parser takes the tokens and
// releases them, so what is live afterwards beyond the starting point is the tree alone.
void TreeMemory(benchmark::State& state) {
  // Fetched before counting starts, so the text is not charged to the tree even if this call is
  // the one that builds it.
  const std::string& text = source();
  double ratio = 0;
  for (auto _ : state) {
    // The result is released after counting stops, so its bytes are never subtracted; without this
    // reset a further iteration would start from the old total.
    zerlinth::bench::heap_live_bytes = 0;
    zerlinth::bench::heap_counting = true;
    auto tokens = zerlinth::lexer::tokenize(text, zerlinth::diag::SourceId{0}).first;
    auto result = zerlinth::parser::parse(std::move(tokens), zerlinth::diag::SourceId{0});
    // Stopped while the result is still alive. This freezes the live total at what parsing left
    // behind.
    zerlinth::bench::heap_counting = false;
    benchmark::DoNotOptimize(result);
    ratio = static_cast<double>(zerlinth::bench::heap_live_bytes.load()) / static_cast<double>(text.size());
  }
  state.counters["source_bytes"] = static_cast<double>(text.size());
  state.counters["tree_bytes_per_source_byte"] = ratio;
}
// The figure is a byte count and not a time, so one iteration is enough.
BENCHMARK(TreeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
