/*
 * Turns the process's arguments, environment and terminals into one call of `run`, whose result
 * becomes the exit status.
 */
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/zerlinthc.h"

int main(int argc, char** argv) {
  try {
    // The program name is skipped only when there is one, so an empty `argv` is not stepped past.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    zerlinth::cli::Environment environment;
    environment.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    environment.no_color = std::getenv("NO_COLOR") != nullptr;
    environment.stderr_is_terminal = ::isatty(STDERR_FILENO) == 1;
    return zerlinth::cli::run(args, std::cin, std::cout, std::cerr, environment);
  } catch (const std::exception& e) {
    std::cerr << "zerlinthc: internal error: " << e.what() << "\n";
    return zerlinth::cli::kExitUsage;
  }
}
