// What a user feels: the compile stages' throughput, `analyze` on programs of 1,000 and
// 10,000 lines, and the time from didChange to publishDiagnostics through the real server.
//
//   make bench && build-release/bin/pipeline_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>

#include "driver/driver.h"
#include "lexer/transform.h"
#include "lower/lower.h"
#include "lsp/analysis.h"
#include "parser/parser.h"
#include "privacy/analyzer.h"
#include "program_generator.h"
#include "resolver/resolver.h"
#include "stdlib/synthesize.h"
#include "types/checker.h"

// The process environment, handed on unchanged to the spawned server.
extern char** environ;

namespace {

using namespace zerlinth;
constexpr diag::SourceId kSource{0};

// Runs the stages up to `last` (0 lexer and parser, 1 resolver, 2 type checker, 3 privacy,
// 4 IR lowering) and returns how many diagnostics they reported.
std::size_t run_stages(const std::string& text, int last) {
  auto [tokens, lexical] = lexer::tokenize(text, kSource);
  auto [file, syntax] = parser::parse(std::move(tokens), kSource);
  // Without a tree the later stages have no input. The extra one keeps the result above zero even
  // if no diagnostic was reported, so the caller still sees a failure.
  if (!file) return lexical.size() + syntax.size() + 1;
  std::size_t reported = lexical.size() + syntax.size();
  // Each stage consumes the result of the one before, so the run can only be cut short, not
  // started in the middle. With last = 2 it ends after the type checker.
  if (last < 1) return reported;
  auto [resolved, names] = resolver::resolve(std::move(*file), kSource);
  reported += names.size();
  if (last < 2) return reported;
  types::TypedFile typed = types::typecheck(std::move(resolved));
  reported += typed.diagnostics.size();
  if (last < 3) return reported;
  privacy::PrivacyCheckedFile checked = privacy::analyze_privacy(std::move(typed));
  reported += checked.own_diagnostics().size();
  if (last < 4) return reported;
  auto [module, lowering] = lower::build_ir(std::move(checked));
  return reported + lowering.size();
}

void BM_StagesOneMegabyte(benchmark::State& state) {
  // Static, so the text is generated once for all five stage settings.
  static const std::string text = bench::generated_program(32000);
  const int last = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The times are cumulative: the cost of one stage is the difference between neighbours, such
    // as the time for 3 minus the time for 2 for the privacy stage.
    if (run_stages(text, last) != 0) state.SkipWithError("the generated program has diagnostics");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
}
BENCHMARK(BM_StagesOneMegabyte)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_Analyze(benchmark::State& state) {
  const std::string text = bench::generated_program(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lsp::analyze(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Analyze)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Standard-interface synthesis alone over the lowered generated token: it depends on the
// construct, not on the program's size. Each run trims what it appended, so no copy of the
// module is timed.
void BM_Synthesis(benchmark::State& state) {
  auto lowered = driver::compile_to_ir(bench::generated_program(static_cast<std::size_t>(state.range(0))), kSource);
  if (!std::holds_alternative<ir::IrModule>(lowered)) {
    state.SkipWithError("the generated program does not lower");
    return;
  }
  ir::IrModule module = std::move(std::get<ir::IrModule>(lowered));
  // The sizes before synthesis mark where the appended entries begin.
  const std::size_t fields = module.fields.size();
  const std::size_t functions = module.functions.size();
  const std::size_t events = module.events.size();
  const std::size_t errors = module.errors.size();
  for (auto _ : state) {
    // The module is moved in and taken back below, which avoids a copy but means it is empty of
    // meaning until it is reassigned.
    auto [synthesized, diagnostics] = stdlib::lower_stdlib(std::move(module), stdlib::StdlibOptions::deep_check());
    benchmark::DoNotOptimize(diagnostics.data());
    module = std::move(synthesized);
    // Cuts each list back to its first size: 300 functions grown to 320 lose the last 20. This
    // relies on synthesis adding at the end only; a change to earlier entries would carry over
    // into the next iteration.
    module.fields.erase(module.fields.begin() + static_cast<std::ptrdiff_t>(fields), module.fields.end());
    module.functions.erase(module.functions.begin() + static_cast<std::ptrdiff_t>(functions), module.functions.end());
    module.events.erase(module.events.begin() + static_cast<std::ptrdiff_t>(events), module.events.end());
    module.errors.erase(module.errors.begin() + static_cast<std::ptrdiff_t>(errors), module.errors.end());
  }
  state.SetLabel(std::to_string(functions) + " functions lowered");
}
BENCHMARK(BM_Synthesis)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The language server as a child process on two pipes.
class ServerProcess {
 public:
  ServerProcess() {
    int to_child[2];
    int from_child[2];
    // In each pair, index 0 is the end to read from and index 1 the end to write to.
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // The child drops the parent's ends. If it kept the write end of its own input, it would never
    // see end of file there after the parent closes its side.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const std::string path = std::string(ZERLINTH_BIN_DIR) + "/zerlinth-lsp";
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. With the write end still open here, a read in wait_for
    // would block forever after the server died, instead of reporting end of file.
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  // Follows the protocol's order, shutdown and then exit. The pipes are closed before waiting, so
  // the server also sees the end of its input, and waitpid then reaps the child so that no zombie
  // stays behind.
  ~ServerProcess() {
    send(R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})");
    send(R"({"jsonrpc":"2.0","method":"exit"})");
    close(input_);
    close(output_);
    waitpid(pid_, nullptr, 0);
  }

  void send(const std::string& body) {
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // A pipe may accept only part of a large frame, so writing goes on from where the last call
    // stopped.
    for (std::size_t written = 0; written < frame.size();) {
      const ssize_t n = write(input_, frame.data() + written, frame.size() - written);
      if (n <= 0) throw std::runtime_error("write");
      written += static_cast<std::size_t>(n);
    }
  }

  // Reads frames until one contains `needle`.
  void wait_for(std::string_view needle) {
    for (;;) {
      // The buffer starts at a frame header here, because frames are removed whole and the rest is
      // kept.
      const std::size_t header_end = buffer_.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        // Takes the number after the first colon, so Content-Length has to be the first header
        // field. stoul skips the space and stops at the carriage return.
        const std::size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, header_end));
        // The 4 is the blank-line separator. For "Content-Length: 50" the header is 18 bytes, so
        // the frame is complete at 18 + 4 + 50 = 72 bytes; until then more is read.
        if (buffer_.size() >= header_end + 4 + length) {
          const bool found = std::string_view(buffer_).substr(header_end + 4, length).find(needle) != std::string_view::npos;
          buffer_.erase(0, header_end + 4 + length);
          if (found) return;
          // One read can bring in several frames, so the buffered ones are examined before a read
          // that might block.
          continue;
        }
      }
      char chunk[65536];
      const ssize_t n = read(output_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the server closed its output");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  // Bytes received but not yet examined. They outlive a call, so frames behind the matching one
  // are left for the next wait_for.
  std::string buffer_;
};

// JSON string literal of `text` (the generated programs hold no control characters but
// line feeds and quotes).
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // A raw line feed is not allowed inside a JSON string, so it becomes a backslash and the
    // letter n. Quotes and backslashes get a backslash in front.
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void BM_ServerChangeToPublish(benchmark::State& state) {
  const std::string text = bench::generated_program(static_cast<std::size_t>(state.range(0)));
  ServerProcess server;
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  // The needle has no space after the colon, so it matches only a reply written in that compact
  // form.
  server.wait_for("\"id\":1");
  server.send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // The change carries no range, which in the protocol means that the text replaces the whole
  // document. The message is built once, outside the timed loop.
  const std::string change = R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///bench.zl","version":1},"contentChanges":[{"text":)" +
                             json_string(text) + "}]}}";
  for (auto _ : state) {
    server.send(change);
    server.wait_for("publishDiagnostics");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
// The work is done in the child process, which this process's CPU time does not include, so
// wall-clock time is used.
BENCHMARK(BM_ServerChangeToPublish)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
