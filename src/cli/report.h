#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "lint/finding.h"

namespace zerlinth::cli {

// How serious a report is; a critical lint finding is an error.
enum class Level : std::uint8_t { Error, Warning, Info };

// A compiler diagnostic or a lint finding, in the one shape both outputs print.
struct Report {
  Level level = Level::Error;
  std::string code;
  std::string message;
  std::optional<std::string> help;
  diag::Span span;
  std::string_view source;  // "zerlinth" or "zerlinth-lint"

  friend bool operator==(const Report&, const Report&) = default;
};

Report from_diagnostic(const diag::Diagnostic& diagnostic);
Report from_finding(const lint::Finding& finding);

// What the language server publishes for `text`: the deep check's diagnostics, then the
// lint's findings when none of them is an error.
std::vector<Report> check_reports(std::string_view text);
// The lint's findings; for a text that does not compile as far as the IR, the compile's
// diagnostics come first (the detectors then see nothing, only the source scan runs).
std::vector<Report> lint_reports(std::string_view text);

// The message followed, when there is a help text (even an empty one), by a blank line and
// "help: " with the help text, as the language server joins them.
std::string message_with_help(const Report& report);

// How many reports of each level a run produced.
struct Tally {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t infos = 0;

  void add(Level level);
  bool empty() const { return errors + warnings + infos == 0; }
};

// "2 errors, 1 warning", "1 info"; empty for an empty tally.
std::string summary(const Tally& tally);

}  // namespace zerlinth::cli
