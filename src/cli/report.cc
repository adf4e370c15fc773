/*
 * Brings compiler diagnostics and lint findings into the one `Report` shape and counts reports by
 * level. `check_reports` and `lint_reports` run the driver's entry points on a text and convert
 * what comes back, keeping its order. `Tally` collects the levels and `summary` words them for the
 * end of a run.
 */
#include "cli/report.h"

#include "driver/lint_check.h"
#include "support/fill.h"

namespace zerlinth::cli {
namespace {

// Each text is processed alone under this same id, so a span has meaning only together with the
// text it came from.
constexpr diag::SourceId kSource{0};

Level level_of(lint::LintSeverity severity) {
  switch (severity) {
    case lint::LintSeverity::Critical:
      return Level::Error;
    case lint::LintSeverity::Warning:
      return Level::Warning;
    case lint::LintSeverity::Info:
      return Level::Info;
  }
  // Reached only for a value outside the enumerators.
  return Level::Warning;
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

Report from_diagnostic(const diag::Diagnostic& diagnostic) {
  // Whatever is not an error becomes a warning; `Info` comes only from lint findings.
  return Report{diagnostic.is_error() ? Level::Error : Level::Warning,
                diag::to_string(diagnostic.code),
                diagnostic.message,
                diagnostic.help,
                diagnostic.span,
                "zerlinth"};
}

Report from_finding(const lint::Finding& finding) {
  std::optional<std::string> help;
  // An absent help stays absent and an empty one stays present, a difference `message_with_help`
  // acts on.
  if (finding.help) help = std::string(*finding.help);
  return Report{level_of(finding.severity), std::string(finding.code), finding.message, std::move(help),
                finding.span, "zerlinth-lint"};
}

std::vector<Report> check_reports(std::string_view text) {
  const lint::CheckReport checked = lint::check_and_lint(text, kSource);
  std::vector<Report> reports;
  for (const diag::Diagnostic& diagnostic : checked.diagnostics) reports.push_back(from_diagnostic(diagnostic));
  for (const lint::Finding& finding : checked.findings) reports.push_back(from_finding(finding));
  return reports;
}

std::vector<Report> lint_reports(std::string_view text) {
  std::vector<Report> reports;
  for (const lint::Finding& finding : lint::lint_source(text, kSource)) reports.push_back(from_finding(finding));
  return reports;
}

std::string message_with_help(const Report& report) {
  if (!report.help) return report.message;
  return fill("{}\n\nhelp: {}", {report.message, *report.help});
}

void Tally::add(Level level) {
  switch (level) {
    case Level::Error:
      ++errors;
      break;
    case Level::Warning:
      ++warnings;
      break;
    case Level::Info:
      ++infos;
      break;
  }
}

std::string summary(const Tally& tally) {
  std::string out;
  // Zero counts are left out together with their comma: 0 errors, 2 warnings and 1 info give "2
  // warnings, 1 info".
  auto add = [&](std::size_t count, std::string_view one, std::string_view many) {
    if (count == 0) return;
    if (!out.empty()) out += ", ";
    out += counted(count, one, many);
  };
  add(tally.errors, "error", "errors");
  add(tally.warnings, "warning", "warnings");
  add(tally.infos, "info", "infos");
  return out;
}

}  // namespace zerlinth::cli
