#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zerlinth::cli {

enum class Command : std::uint8_t { Check, Lint, Tokens, Ast, Ir, Build, Asm, Help, Version };
enum class Format : std::uint8_t { Human, Json };
enum class ColorChoice : std::uint8_t { Auto, Always, Never };

// A parsed command line. `help` asks for the help of `command` instead of running it.
struct Options {
  Command command = Command::Help;
  std::vector<std::string> files;
  Format format = Format::Human;
  ColorChoice color = ColorChoice::Auto;
  std::size_t error_limit = 100;  // errors the human output shows; 0 for all
  bool help = false;
  // `build`: where the files go (the current directory when absent).
  std::optional<std::string> output_dir;
  // `build` and `asm`: `-O0` switches every optimizer pass off.
  bool optimize = true;
  // `build`: the lint's findings are shown as warnings.
  bool lint = false;
  // `ir --optimized`: print the module after the optimizer instead of after the lowering.
  bool optimized = false;
};

// Why a command line was rejected, as one line for the user.
struct UsageError {
  std::string message;
};

// Reads the arguments after the program name: a command, then options and files in any
// order (`--` ends the options, `-` names standard input). `help [COMMAND]`, `--help` and
// `--version` need no files.
std::variant<Options, UsageError> parse_options(std::span<const std::string> args);

// The command named `name`, if any.
std::optional<Command> command_named(std::string_view name);

}  // namespace zerlinth::cli
