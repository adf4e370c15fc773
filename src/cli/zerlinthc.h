#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace zerlinth::cli {

// What the process learned about its surroundings, passed in so that tests can choose.
struct Environment {
  bool stdout_is_terminal = false;
  bool no_color = false;  // NO_COLOR is set
  bool stderr_is_terminal = false;
};

// Exit statuses of `zerlinthc`.
inline constexpr int kExitOk = 0;
inline constexpr int kExitErrorsFound = 1;
inline constexpr int kExitUsage = 2;

// Runs `zerlinthc` with the arguments after the program name: reports and dumps go to
// `out`, except that the diagnostics of `tokens`, `ast` and `ir` go to `err` so that the
// dump stays clean; usage and I/O problems go to `err` as one line each; `-` reads `in`.
// Returns the exit status.
int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
        const Environment& environment);

}  // namespace zerlinth::cli
