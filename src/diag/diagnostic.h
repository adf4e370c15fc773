#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zerlinth::diag {

// Names one source text. The server compiles one text at a time and always uses 0.
struct SourceId {
  std::uint32_t value = 0;
  friend bool operator==(SourceId, SourceId) = default;
  friend auto operator<=>(SourceId, SourceId) = default;
};

// A byte range [start, end) of one source text; compares and hashes by all three fields.
struct Span {
  SourceId source;
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  // The smallest span covering both, with the source of `this`.
  Span join(const Span& other) const {
    return Span{source, start < other.start ? start : other.start, end > other.end ? end : other.end};
  }
  std::uint32_t length() const { return end - start; }

  friend bool operator==(const Span&, const Span&) = default;
  friend auto operator<=>(const Span&, const Span&) = default;
};

// The stable number of a problem kind; shown as E and at least three digits.
struct DiagCode {
  std::uint32_t value = 0;
  friend bool operator==(DiagCode, DiagCode) = default;
};

// "E005", "E303", "E1234".
std::string to_string(DiagCode code);
std::ostream& operator<<(std::ostream& out, DiagCode code);

// Ordinal 0 is an error; the server publishes ordinal n with LSP severity n + 1.
enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

// One problem a stage found, with an optional fix suggestion.
struct Diagnostic {
  Severity severity = Severity::Error;
  DiagCode code;
  std::string message;
  Span span;
  std::optional<std::string> help;

  static Diagnostic error(DiagCode code, std::string message, Span span);
  static Diagnostic warning(DiagCode code, std::string message, Span span);
  // Sets (or replaces) the help text; an empty text is still a present help text.
  Diagnostic with_help(std::string help_text) &&;

  bool is_error() const { return severity == Severity::Error; }
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// True when any diagnostic of the list is an error.
bool has_error(const std::vector<Diagnostic>& diagnostics);

std::ostream& operator<<(std::ostream& out, const Span& span);
std::ostream& operator<<(std::ostream& out, const Diagnostic& diagnostic);

}  // namespace zerlinth::diag

template <>
struct std::hash<zerlinth::diag::Span> {
  std::size_t operator()(const zerlinth::diag::Span& span) const noexcept {
    std::uint64_t key = (std::uint64_t{span.start} << 32) | span.end;
    key ^= std::uint64_t{span.source.value} * 0x9E3779B97F4A7C15ull;
    key ^= key >> 31;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 29;
    return static_cast<std::size_t>(key);
  }
};
