#include "cli/zerlinthc.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <variant>

#include "cli/help.h"
#include "cli/human.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "cli/report.h"
#include "support/source_index.h"
#include "cli/token_view.h"
#include "cli/utf8.h"
#include "driver/driver.h"
#include "ir/print.h"
#include "lexer/transform.h"
#include "parser/parser.h"
#include "parser/print.h"

namespace zerlinth::cli {
namespace {

constexpr std::string_view kVersion = "zerlinthc 0.9.6\n";
constexpr std::string_view kStdinName = "<stdin>";

// One input as read: the name reports show for it and its whole text.
struct Input {
  std::string path;
  std::string text;
};

std::string problem(std::string_view message) {
  return "zerlinthc: error: " + std::string(message) + "\n";
}

std::string unreadable(const std::string& file, int error_number) {
  return problem("cannot read `" + printable(file, false) + "`: " + std::strerror(error_number));
}

// The input named `file` (`-` for `in`), or the one-line problem that kept it from use.
std::variant<Input, std::string> read_input(const std::string& file, std::istream& in) {
  Input input;
  if (file == "-") {
    input.path = kStdinName;
    input.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return problem("cannot read standard input");
  } else {
    input.path = file;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!stream) return unreadable(file, errno);
    char buffer[1 << 16];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, stream.get())) input.text.append(buffer, got);
    if (std::ferror(stream.get())) return unreadable(file, errno);
  }
  // Spans hold 32-bit offsets.
  if (input.text.size() > std::numeric_limits<std::uint32_t>::max()) {
    return problem("`" + printable(input.path, false) + "` is too large to compile (4 GiB at most)");
  }
  return input;
}

// The style of what goes to standard output, or to standard error with `for_stderr`.
Style style_for(const Options& options, const Environment& environment, bool for_stderr = false) {
  switch (options.color) {
    case ColorChoice::Always:
      return Style{true};
    case ColorChoice::Never:
      return Style{false};
    case ColorChoice::Auto:
      return Style{(for_stderr ? environment.stderr_is_terminal : environment.stdout_is_terminal) &&
                   !environment.no_color};
  }
  return Style{false};
}

// `check` and `lint`: every file in turn, then the summary.
int report_files(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  Tally tally;
  ErrorLimit limit(options.format == Format::Json ? 0 : options.error_limit);
  bool input_failed = false;
  for (const std::string& file : options.files) {
    auto read = read_input(file, in);
    if (auto* reason = std::get_if<std::string>(&read)) {
      err << *reason << std::flush;
      input_failed = true;
      continue;
    }
    const Input& input = std::get<Input>(read);
    std::vector<Report> reports =
        options.command == Command::Check ? check_reports(input.text) : lint_reports(input.text);
    SourceIndex index(input.text);
    std::string rendered;
    for (const Report& report : reports) {
      tally.add(report.level);
      if (!limit.admit(report.level)) continue;
      rendered.clear();
      if (options.format == Format::Json) {
        rendered = render_json(report, input.path, index);
      } else {
        render_human(rendered, report, input.path, index, style);
      }
      out << rendered;
    }
    out << std::flush;
  }
  if (options.format == Format::Human) out << render_summary(tally, style) << limit.closing(style);
  if (input_failed) return kExitUsage;
  return tally.errors > 0 ? kExitErrorsFound : kExitOk;
}

// The single input of `tokens` and `ast`, or nothing once the problem is reported.
std::optional<Input> read_single(const Options& options, std::istream& in, std::ostream& err) {
  auto read = read_input(options.files.front(), in);
  if (auto* reason = std::get_if<std::string>(&read)) {
    err << *reason;
    return std::nullopt;
  }
  return std::get<Input>(std::move(read));
}

// Writes a debugging view to `out` and its diagnostics, with the summary, to `err`;
// returns the status.
int finish_view(const std::string& rendered, const std::vector<diag::Diagnostic>& diagnostics, const Input& input,
                const SourceIndex& index, const Options& options, std::ostream& out, std::ostream& err, Style style) {
  Tally tally;
  ErrorLimit limit(options.error_limit);
  std::string reported;
  for (const diag::Diagnostic& diagnostic : diagnostics) {
    Report report = from_diagnostic(diagnostic);
    tally.add(report.level);
    if (limit.admit(report.level)) render_human(reported, report, input.path, index, style);
  }
  out << rendered << std::flush;
  err << reported << render_summary(tally, style) << limit.closing(style) << std::flush;
  return tally.errors > 0 ? kExitErrorsFound : kExitOk;
}

int show_tokens(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  std::optional<Input> input = read_single(options, in, err);
  if (!input) return kExitUsage;
  auto [tokens, diagnostics] = lexer::tokenize(input->text, diag::SourceId{0});
  SourceIndex index(input->text);
  return finish_view(render_tokens(tokens, index), diagnostics, *input, index, options, out, err, style);
}

// Like the compiler, the parser only runs when the lexer found no error.
int show_tree(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  std::optional<Input> input = read_single(options, in, err);
  if (!input) return kExitUsage;
  SourceIndex index(input->text);
  auto [tokens, diagnostics] = lexer::tokenize(input->text, diag::SourceId{0});
  std::string rendered;
  if (!diag::has_error(diagnostics)) {
    auto [file, syntax] = parser::parse(std::move(tokens), diag::SourceId{0});
    for (diag::Diagnostic& diagnostic : syntax) diagnostics.push_back(std::move(diagnostic));
    if (file) rendered = parser::print_tree(*file);
    if (!rendered.empty() && rendered.back() != '\n') rendered += '\n';
  }
  return finish_view(rendered, diagnostics, *input, index, options, out, err, style);
}

int show_ir(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  std::optional<Input> input = read_single(options, in, err);
  if (!input) return kExitUsage;
  SourceIndex index(input->text);
  // Compiled with the deep check's options, so the module shows the standard surface the
  // server and `check` synthesize, and the problems are the ones `check` reports. Without
  // `--optimized` every pass is off: the module is the one synthesis leaves.
  const opt::OptimizerOptions optimizer =
      options.optimized ? opt::OptimizerOptions::deep_check() : opt::OptimizerOptions::passes_off();
  driver::CompileResult compiled = driver::compile(input->text, diag::SourceId{0}, evm::EvmConfig{},
                                                   stdlib::StdlibOptions::deep_check(), optimizer);
  std::string rendered = compiled.module ? ir::print_module(*compiled.module) : std::string();
  return finish_view(std::move(rendered), compiled.diagnostics, *input, index, options, out, err, style);
}

}  // namespace

int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
        const Environment& environment) {
  auto parsed = parse_options(args);
  if (auto* usage = std::get_if<UsageError>(&parsed)) {
    err << problem(usage->message);
    return kExitUsage;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) {
    out << (options.command == Command::Help ? general_help() : command_help(options.command));
    return kExitOk;
  }

  Style style = style_for(options, environment);
  int status = kExitOk;
  switch (options.command) {
    case Command::Help:
      if (options.files.empty()) {
        out << general_help();
      } else {
        out << command_help(*command_named(options.files.front()));
      }
      break;
    case Command::Version:
      out << kVersion;
      break;
    case Command::Check:
    case Command::Lint:
      status = report_files(options, in, out, err, style);
      break;
    case Command::Tokens:
      status = show_tokens(options, in, out, err, style_for(options, environment, true));
      break;
    case Command::Ast:
      status = show_tree(options, in, out, err, style_for(options, environment, true));
      break;
    case Command::Ir:
      status = show_ir(options, in, out, err, style_for(options, environment, true));
      break;
  }
  out.flush();
  if (!out) {
    err << problem("cannot write the output");
    return kExitUsage;
  }
  return status;
}

}  // namespace zerlinth::cli
