/*
 * Runs a parsed command line: reads the input, calls the compiler stage the command asks for,
 * prints the result and picks the exit status. `run` parses, answers help requests and hands over
 * to one function for each kind of command. `check` and `lint` take many files and print reports
 * to `out`. The views (`tokens`, `ast`, `ir`, `asm`) take one file and share `finish_view`, which
 * keeps the view on `out` and the reports on `err`. `build` prints its reports to `out` and writes
 * files only once the compile has succeeded.
 */
#include "cli/zerlinthc.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <variant>

#include "cli/asm_listing.h"
#include "cli/build_files.h"
#include "cli/help.h"
#include "cli/human.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "cli/report.h"
#include "support/keccak.h"
#include "support/source_index.h"
#include "cli/token_view.h"
#include "cli/utf8.h"
#include "driver/driver.h"
#include "ir/print.h"
#include "lexer/transform.h"
#include "driver/lint_check.h"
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

// Takes the error number as an argument so that `errno` is read at the failure, before the calls
// in here can change it.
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
    // The deleter closes the file on every way out, the error returns included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!stream) return unreadable(file, errno);
    // A text sized to the file from the start holds the source once instead of up to twice;
    // a directory or a device has no size and a file past 4 GiB is refused below.
    std::error_code no_size;
    // The size is only a hint for the reservation; the loop below reads to the actual end, so a
    // wrong or missing size costs memory moves and not content. The overload with an error code
    // does not throw.
    const std::uintmax_t size = std::filesystem::file_size(file, no_size);
    if (!no_size && size <= std::numeric_limits<std::uint32_t>::max()) input.text.reserve(size);
    char buffer[1 << 16];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, stream.get())) input.text.append(buffer, got);
    // `fread` returns 0 at the end of the file and on an error alike, and this tells them apart.
    // On Linux a directory can be opened for reading and fails only here.
    if (std::ferror(stream.get())) return unreadable(file, errno);
  }
  // Spans hold 32-bit offsets.
  if (input.text.size() > std::numeric_limits<std::uint32_t>::max()) {
    // Tested on the bytes actually read, so it covers standard input too, where no size is known
    // beforehand.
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
      // `NO_COLOR` and the terminal test count only for `Auto`; an explicit `always` overrides
      // both.
      return Style{(for_stderr ? environment.stderr_is_terminal : environment.stdout_is_terminal) &&
                   !environment.no_color};
  }
  return Style{false};
}

// `check` and `lint`: every file in turn, then the summary.
int report_files(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  Tally tally;
  // A limit of 0 means none, so JSON output carries all reports whatever `--error-limit` says.
  ErrorLimit limit(options.format == Format::Json ? 0 : options.error_limit);
  bool input_failed = false;
  for (const std::string& file : options.files) {
    auto read = read_input(file, in);
    if (auto* reason = std::get_if<std::string>(&read)) {
      err << *reason << std::flush;
      // One unreadable file does not end the run. The remaining files are still reported, and the
      // failure shows in the status at the end.
      input_failed = true;
      continue;
    }
    const Input& input = std::get<Input>(read);
    std::vector<Report> reports =
        options.command == Command::Check ? check_reports(input.text) : lint_reports(input.text);
    SourceIndex index(input.text);
    std::string rendered;
    for (const Report& report : reports) {
      // Counted before the limit is asked, so the summary includes reports that are not shown.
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
    // Flushed after each file so that, when both streams go to one terminal, a read problem with
    // the next file appears after this file's reports.
    out << std::flush;
  }
  // JSON output gets no summary line, which leaves nothing but the rendered reports on `out`.
  if (options.format == Format::Human) out << render_summary(tally, style) << limit.closing(style);
  // A failed read outranks found errors: with one unreadable file and one full of errors the
  // status is `kExitUsage`.
  if (input_failed) return kExitUsage;
  return tally.errors > 0 ? kExitErrorsFound : kExitOk;
}

// The single input of `tokens` and `ast`, or nothing once the problem is reported.
std::optional<Input> read_single(const Options& options, std::istream& in, std::ostream& err) {
  // Relies on `parse_options` having refused these commands unless there is exactly one file.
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
  // Reports are gathered first and written after the view has been flushed, so on a shared
  // terminal they follow it and are not mixed into it.
  std::string reported;
  for (const diag::Diagnostic& diagnostic : diagnostics) {
    Report report = from_diagnostic(diagnostic);
    tally.add(report.level);
    // As in `report_files`, the tally also counts what the limit hides, and the status follows the
    // tally.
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
  // The tokens are shown even when the lexer reported errors; `show_tree` and `show_asm` show
  // nothing in that case.
  return finish_view(render_tokens(tokens, index), diagnostics, *input, index, options, out, err, style);
}

// Like the compiler, the parser only runs when the lexer found no error.
int show_tree(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  std::optional<Input> input = read_single(options, in, err);
  if (!input) return kExitUsage;
  SourceIndex index(input->text);
  auto [tokens, diagnostics] = lexer::tokenize(input->text, diag::SourceId{0});
  std::string rendered;
  // After a lexical error `rendered` stays empty, and only the diagnostics are printed.
  if (!diag::has_error(diagnostics)) {
    auto [file, syntax] = parser::parse(std::move(tokens), diag::SourceId{0});
    // Appended to the lexer's list, so lexical warnings come before syntax problems and one tally
    // covers both.
    for (diag::Diagnostic& diagnostic : syntax) diagnostics.push_back(std::move(diagnostic));
    // The parser may return no tree, which also leaves the view empty.
    if (file) rendered = parser::print_tree(*file);
    if (!rendered.empty() && rendered.back() != '\n') rendered += '\n';
  }
  return finish_view(rendered, diagnostics, *input, index, options, out, err, style);
}

// What `build` and `asm` compile with: the deep check's synthesis and optimizer, or with
// `-O0` every optimizer pass off (the iteration bound stays: zero iterations is an error).
opt::OptimizerOptions optimizer_for(const Options& options) {
  return options.optimize ? opt::OptimizerOptions::deep_check() : opt::OptimizerOptions::passes_off();
}

driver::CompileResult compile_for_build(const Input& input, const Options& options) {
  return driver::compile(input.text, diag::SourceId{0}, evm::EvmConfig{}, stdlib::StdlibOptions::deep_check(),
                         optimizer_for(options));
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
  // Without a module the view is empty and the diagnostics have to explain why.
  std::string rendered = compiled.module ? ir::print_module(*compiled.module) : std::string();
  return finish_view(std::move(rendered), compiled.diagnostics, *input, index, options, out, err, style);
}

// The construct's name, which names the files: the module's, or the syntax tree's.
std::string construct_name(const driver::CompileResult& result, const Input& input) {
  // The module is the direct source of the name. Without one, the text is lexed and parsed again
  // just to find it, and the diagnostics of that second pass are dropped because `build` has
  // already printed the compile's own. If there is no tree either, the name is "contract".
  if (result.module) return result.module->name;
  auto [tokens, lexical] = lexer::tokenize(input.text, diag::SourceId{0});
  auto [file, syntax] = parser::parse(std::move(tokens), diag::SourceId{0});
  return file ? file->top_level.name.name : std::string("contract");
}

// Writes every file into `directory`, creating it; the problem as one line, or nothing.
std::optional<std::string> write_files(const std::filesystem::path& directory, const std::vector<BuildFile>& files) {
  std::error_code error;
  // A directory that already exists is not an error here, so building twice into the same place
  // works.
  std::filesystem::create_directories(directory, error);
  if (error) {
    return problem("cannot create the directory `" + printable(directory.string(), false) + "`: " + error.message());
  }
  for (const BuildFile& file : files) {
    const std::filesystem::path path = directory / file.name;
    // Existing files of the same name are replaced. Binary mode keeps the contents byte for byte.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(file.contents.data(), static_cast<std::streamsize>(file.contents.size()));
    // Closing flushes the buffer, so a full disk may show only now. A failed open or write also
    // leaves the stream in a failed state, which lets the one test below cover all three. Files
    // written before the failing one stay in place.
    stream.close();
    if (!stream) return problem("cannot write `" + printable(path.string(), false) + "`");
  }
  return std::nullopt;
}

int build(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  std::optional<Input> input = read_single(options, in, err);
  if (!input) return kExitUsage;
  driver::CompileResult result = compile_for_build(*input, options);
  // A missing artifact counts as failure even when no diagnostic is an error, since the code below
  // dereferences it.
  const bool failed = diag::has_error(result.diagnostics) || !result.artifact;

  SourceIndex index(input->text);
  Tally tally;
  std::string rendered;
  for (const diag::Diagnostic& diagnostic : result.diagnostics) {
    Report report = from_diagnostic(diagnostic);
    tally.add(report.level);
    render_human(rendered, report, input->path, index, style);
  }
  // The lint never stops a build: even a critical finding is only a warning here.
  if (options.lint && !failed) {
    for (const lint::Finding& finding : lint::lint_source(input->text, diag::SourceId{0})) {
      Report report = from_finding(finding);
      // Changed before it is counted and drawn, so the summary and the printed report agree on a
      // warning. The status depends on `failed` and not on the tally.
      report.level = Level::Warning;
      tally.add(report.level);
      render_human(rendered, report, input->path, index, style);
    }
  }
  out << rendered << render_summary(tally, style) << std::flush;
  // Leaves before the directory is created, so a failed build does not touch files from an earlier
  // one.
  if (failed) return kExitErrorsFound;

  const std::string name = construct_name(result, *input);
  evm::EvmArtifact& artifact = *result.artifact;
  // The metadata has to be complete before `build_files` gets the artifact. The source is recorded
  // under the name given on the command line, or as `<stdin>`.
  artifact.metadata.source = input->path;
  // Hashes the input bytes exactly as read, so a change of line endings alone gives another
  // digest.
  const Hash256 digest = keccak256(std::string_view(input->text));
  artifact.metadata.source_keccak = "0x" + hex_text(digest);
  artifact.metadata.optimize = options.optimize;
  const std::filesystem::path directory = options.output_dir ? std::filesystem::path(*options.output_dir) : ".";
  // A write problem ends with `kExitUsage`, which sets it apart from a source with errors.
  if (auto problem_text = write_files(directory, build_files(name, artifact))) {
    err << *problem_text;
    return kExitUsage;
  }
  // Without a module the number of selectors stands in for the number of functions.
  const std::size_t functions = result.module ? result.module->functions.size() : artifact.selectors.size();
  err << build_summary(name, artifact.runtime.size(), evm::EvmConfig{}.max_runtime_size, functions,
                       artifact.selectors.size());
  return kExitOk;
}

int show_asm(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, Style style) {
  std::optional<Input> input = read_single(options, in, err);
  if (!input) return kExitUsage;
  driver::CompileResult result = compile_for_build(*input, options);
  SourceIndex index(input->text);
  std::string listing;
  // Otherwise the listing stays empty and `finish_view` prints only the diagnostics.
  if (!diag::has_error(result.diagnostics) && result.artifact) {
    listing = render_listing(result.artifact->runtime, result.artifact->runtime_labels);
  }
  return finish_view(std::move(listing), result.diagnostics, *input, index, options, out, err, style);
}

}  // namespace

int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
        const Environment& environment) {
  auto parsed = parse_options(args);
  if (auto* usage = std::get_if<UsageError>(&parsed)) {
    err << problem(usage->message);
    return kExitUsage;
  }
  // Refers into `parsed`, which therefore has to live until the command is done.
  const Options& options = std::get<Options>(parsed);
  if (options.help) {
    // A bare `--help` leaves the command at its default, `Help`, and gets the general text; `build
    // --help` gets the text for `build`.
    out << (options.command == Command::Help ? general_help() : command_help(options.command));
    return kExitOk;
  }

  // This style is for reports on `out`. The views ask for their own with `true`, as their reports
  // go to `err`, which may be a terminal while `out` is redirected.
  Style style = style_for(options, environment);
  int status = kExitOk;
  switch (options.command) {
    case Command::Help:
      if (options.files.empty()) {
        out << general_help();
      } else {
        // The dereference relies on `parse_options`, which accepts a name after `help` only if
        // `command_named` knows it.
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
    case Command::Build:
      status = build(options, in, out, err, style);
      break;
    case Command::Asm:
      status = show_asm(options, in, out, err, style_for(options, environment, true));
      break;
  }
  // Output may still sit in the buffer, and a write that fails shows in the stream's state only
  // after the flush. Such a failure replaces the command's own status, so cut-off output does not
  // pass for success.
  out.flush();
  if (!out) {
    err << problem("cannot write the output");
    return kExitUsage;
  }
  return status;
}

}  // namespace zerlinth::cli
