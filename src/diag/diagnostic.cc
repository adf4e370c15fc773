/*
 * Builds diagnostics and turns codes, spans and whole diagnostics into text, each printer reusing
 * the smaller ones, so a full line reads like `error[E005] message @0:3..7`.
 */
#include "diag/diagnostic.h"

#include <algorithm>

namespace zerlinth::diag {

std::string to_string(DiagCode code) {
  std::string digits = std::to_string(code.value);
  // 5 becomes "005" and 1234 stays whole; without the size test the unsigned subtraction would
  // wrap for four digits.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "E" + digits;
}

std::ostream& operator<<(std::ostream& out, DiagCode code) { return out << to_string(code); }

Diagnostic Diagnostic::error(DiagCode code, std::string message, Span span) {
  return Diagnostic{Severity::Error, code, std::move(message), span, std::nullopt};
}

Diagnostic Diagnostic::warning(DiagCode code, std::string message, Span span) {
  return Diagnostic{Severity::Warning, code, std::move(message), span, std::nullopt};
}

// Moves out of the object it is called on, hence the rvalue qualifier: it chains onto a freshly
// built diagnostic without copying the message.
Diagnostic Diagnostic::with_help(std::string help_text) && {
  help = std::move(help_text);
  return std::move(*this);
}

bool has_error(const std::vector<Diagnostic>& diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.is_error(); });
}

std::ostream& operator<<(std::ostream& out, const Span& span) {
  return out << span.source.value << ':' << span.start << ".." << span.end;
}

std::ostream& operator<<(std::ostream& out, const Diagnostic& d) {
  out << (d.is_error() ? "error" : "warning") << '[' << d.code << "] " << d.message << " @" << d.span;
  if (d.help) out << " help: " << *d.help;
  return out;
}

}  // namespace zerlinth::diag
