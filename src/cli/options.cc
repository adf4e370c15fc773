/*
 * Turns the argument list into a checked `Options`, or into a `UsageError` at the first problem
 * met. `parse_options` settles the command from the first argument, then walks the rest once,
 * filling in fields and collecting files. Whether the combination fits the command is tested only
 * after that walk, so options and files may mix in any order. Command words come from one table,
 * which `command_named` searches for an exact match and `unknown_command` for a near one.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>

namespace zerlinth::cli {
namespace {

struct NamedCommand {
  std::string_view name;
  Command command;
};

// The order matters for suggestions, as the first close enough entry wins. `Version` has no entry,
// so it is reached by its options and not by a command word.
constexpr std::array<NamedCommand, 8> kCommands = {{
    {"check", Command::Check},
    {"lint", Command::Lint},
    {"tokens", Command::Tokens},
    {"ast", Command::Ast},
    {"ir", Command::Ir},
    {"build", Command::Build},
    {"asm", Command::Asm},
    {"help", Command::Help},
}};

// Counts the insertions, deletions and substitutions that turn `a` into `b`, keeping one row of
// the usual table. After round `i`, `row[j]` is the distance between the first `i` characters of
// `a` and the first `j` of `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old `row[j]` is the next column's diagonal, so it has to be saved before it is
      // overwritten.
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

UsageError unknown_command(std::string_view name) {
  std::string message = "unknown command `" + std::string(name) + "`";
  // The work grows with the product of both lengths, so long words get no suggestion.
  if (name.size() < 32) {
    for (const NamedCommand& known : kCommands) {
      // For `as`, both `ast` and `asm` are one edit away; `ast` stands earlier in the table and is
      // the one suggested.
      if (edit_distance(name, known.name) <= 2) {
        message += " (did you mean `" + std::string(known.name) + "`?)";
        break;
      }
    }
  }
  return UsageError{message + "; run `zerlinthc --help` for the list of commands"};
}

// Splits "--name=value" into its two halves.
std::pair<std::string_view, std::optional<std::string_view>> split_option(std::string_view arg) {
  // The split is at the first `=`, so a value may contain more of them. `--color=` yields a
  // present but empty value, which differs from no value at all.
  std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

std::optional<Format> format_named(std::string_view name) {
  if (name == "human") return Format::Human;
  if (name == "json") return Format::Json;
  return std::nullopt;
}

// A count written in decimal digits; nothing for anything else or an absurd size.
std::optional<std::size_t> count_in(std::string_view text) {
  // Nine digits give at most 999999999, which fits in 32 bits, so the multiplication below cannot
  // overflow. Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  return count;
}

std::optional<ColorChoice> color_named(std::string_view name) {
  if (name == "auto") return ColorChoice::Auto;
  if (name == "always") return ColorChoice::Always;
  if (name == "never") return ColorChoice::Never;
  return std::nullopt;
}

}  // namespace

std::optional<Command> command_named(std::string_view name) {
  for (const NamedCommand& known : kCommands) {
    if (known.name == name) return known.command;
  }
  return std::nullopt;
}

std::variant<Options, UsageError> parse_options(std::span<const std::string> args) {
  Options options;
  if (args.empty()) return UsageError{"no command given; run `zerlinthc --help` for usage"};

  std::string_view first = args[0];
  if (first == "--help" || first == "-h") {
    options.help = true;
    return options;
  }
  if (first == "--version" || first == "-V") {
    options.command = Command::Version;
    return options;
  }
  std::optional<Command> command = command_named(first);
  if (!command) {
    // An option in first place gets its own message, since a spelling suggestion would not help
    // there.
    if (first.starts_with("-")) return UsageError{"expected a command before `" + std::string(first) + "`"};
    return unknown_command(first);
  }
  options.command = *command;

  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // After `--` even `-O0` is a file name. A lone `-` is a file at any point.
    if (options_ended || arg == "-" || !arg.starts_with("-")) {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "-O0") {
      options.optimize = false;
      continue;
    }
    if (arg == "--lint") {
      options.lint = true;
      continue;
    }
    if (arg == "-o") {
      if (i + 1 >= args.size()) return UsageError{"option `-o` needs a directory"};
      // Takes the next argument whatever it looks like, so `-o -O0` names a directory `-O0`.
      options.output_dir = args[++i];
      if (options.output_dir->empty()) return UsageError{"option `-o` needs a directory"};
      continue;
    }
    if (arg == "--optimized") {
      options.optimized = true;
      continue;
    }
    // The flags above are compared whole, so `--lint=yes` gets this far and is refused as unknown.
    auto [name, inline_value] = split_option(arg);
    if (name != "--format" && name != "--color" && name != "--error-limit") {
      return UsageError{"unknown option `" + std::string(arg) + "`"};
    }
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return UsageError{"option `" + std::string(name) + "` needs a value"};
    }
    if (name == "--format") {
      std::optional<Format> format = format_named(value);
      if (!format) return UsageError{"unknown format `" + std::string(value) + "` (expected `human` or `json`)"};
      options.format = *format;
    } else if (name == "--error-limit") {
      std::optional<std::size_t> limit = count_in(value);
      if (!limit) {
        return UsageError{"`--error-limit` needs a count of errors (0 for no limit), not `" + std::string(value) + "`"};
      }
      options.error_limit = *limit;
    } else {
      std::optional<ColorChoice> color = color_named(value);
      if (!color) {
        return UsageError{"unknown colour choice `" + std::string(value) + "` (expected `auto`, `always` or `never`)"};
      }
      options.color = *color;
    }
  }

  // Help skips the checks below, so `build --help` needs no file. Errors found during the walk
  // have already been returned, even those after `--help`.
  if (options.help) return options;
  if (options.command != Command::Build) {
    if (options.output_dir) return UsageError{"`-o` applies to `build` only"};
    if (options.lint) return UsageError{"`--lint` applies to `build` only"};
    if (!options.optimize && options.command != Command::Asm) return UsageError{"`-O0` applies to `build` and `asm` only"};
  }
  switch (options.command) {
    case Command::Help:
      if (options.files.size() > 1) return UsageError{"`help` takes at most one command name"};
      // `run` looks this name up again and dereferences the result unchecked, so unknown names
      // must be refused here.
      if (options.files.size() == 1 && !command_named(options.files[0])) return unknown_command(options.files[0]);
      break;
    case Command::Check:
    case Command::Lint:
      if (options.optimized) return UsageError{"`--optimized` applies to `ir` only"};
      if (options.files.empty()) return UsageError{"no input files; give one or more paths, or `-` for standard input"};
      break;
    case Command::Tokens:
    case Command::Ast:
    case Command::Ir:
    case Command::Build:
    case Command::Asm:
      // The single-file commands take the first file without looking, which relies on this test.
      if (options.files.size() != 1) return UsageError{"this command takes exactly one file"};
      // Tests the value and not whether the option was given, so an explicit `--format human`
      // passes.
      if (options.format != Format::Human) return UsageError{"`--format json` applies to `check` and `lint` only"};
      if (options.optimized && options.command != Command::Ir) return UsageError{"`--optimized` applies to `ir` only"};
      break;
    case Command::Version:
      break;
  }
  return options;
}

}  // namespace zerlinth::cli
