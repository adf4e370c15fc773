// Position conversions over a 1 MB document and the framing layer's throughput.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "lsp/analysis.h"
#include "lsp/navigation.h"
#include "program_generator.h"
#include "lsp/transport.h"

namespace {

using namespace zerlinth;

// About 1 MB of source-like lines with some non-ASCII text.
std::string megabyte_text() {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) {
    // The accented letters take two bytes each and the last character four bytes, or two UTF-16
    // units, so byte offsets and editor columns differ on every line.
    text += "  field balance_" + std::to_string(i) + ": map<address, amount>  -- s\xC3\xA9r\xC3\xA9 \xF0\x9F\x98\x80\n";
  }
  return text;
}

void BM_SpanToRangeAtEnd(benchmark::State& state) {
  const std::string text = megabyte_text();
  // The last five bytes are the four-byte character and the line feed, so the end falls just
  // before that character. Ten bytes earlier is the first dash of the comment, so both ends lie on
  // character boundaries.
  const auto end = static_cast<std::uint32_t>(text.size() - 5);
  for (auto _ : state) benchmark::DoNotOptimize(lsp::span_to_range(end - 10, end, text));
  // The text counts twice, once for each end of the range.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()) * 2);
}
BENCHMARK(BM_SpanToRangeAtEnd);

void BM_PositionToByteOffsetLastLine(benchmark::State& state) {
  const std::string text = megabyte_text();
  const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
  // Every line ends in a line feed, so the count is the number of lines and the last zero-based
  // line is one less. Column 40 falls in the ASCII part of that line, before the comment.
  for (auto _ : state) benchmark::DoNotOptimize(lsp::position_to_byte_offset(text, lines - 1, 40));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PositionToByteOffsetLastLine);

// Reading framed bodies of `state.range(0)` bytes from memory.
void BM_FrameRead(benchmark::State& state) {
  const std::string body(static_cast<std::size_t>(state.range(0)), 'x');
  std::string stream;
  // With a 200-byte body each frame has a 23-byte header, so the stream holds 256 * 223 = 57088
  // bytes.
  for (int i = 0; i < 256; ++i) stream += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::string out;
  for (auto _ : state) {
    // A read pass uses the stream up, so each iteration starts a new one; copying the text into it
    // is timed too.
    std::istringstream input(stream);
    lsp::FrameReader reader(input);
    while (reader.read(out) == lsp::FrameStatus::Message) benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_FrameRead)->Arg(200)->Arg(64 * 1024);

void BM_FrameWrite(benchmark::State& state) {
  const std::string body(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::ostringstream output;
    lsp::FrameWriter writer(output);
    for (int i = 0; i < 256; ++i) writer.write(body);
    benchmark::DoNotOptimize(output.str().size());
  }
  // Only body bytes count here, while BM_FrameRead counts the headers as well.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256 * state.range(0));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_FrameWrite)->Arg(200)->Arg(64 * 1024);

// A hover request as the server answers it: re-lex, re-parse, resolve and check the stored
// text, convert the position, find what is there. The document is a generated program of
// about 100 KB.
void BM_HoverOnHundredKilobytes(benchmark::State& state) {
  const std::string text = bench::generated_program(3200);
  const std::uint32_t line = 3100;
  for (auto _ : state) {
    const auto front = lsp::analyze_front_end(text);
    const std::uint32_t offset = lsp::position_to_byte_offset(text, line, 6);
    benchmark::DoNotOptimize(front ? lsp::find_hover_at(*front, text, offset) : std::nullopt);
  }
  state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
}
BENCHMARK(BM_HoverOnHundredKilobytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
