#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diag/diagnostic.h"

namespace zerlinth::lint {

// Published as LSP severity 4 (Info), 2 (Warning) and 1 (Critical).
enum class LintSeverity : std::uint8_t { Info = 0, Warning = 1, Critical = 2 };

// One result of the lint: a detector or source-scan rule that matched at `span`.
struct Finding {
  std::string_view code;
  std::string message;
  std::optional<std::string_view> help;
  diag::Span span;
  LintSeverity severity = LintSeverity::Warning;

  friend bool operator==(const Finding&, const Finding&) = default;
};

}  // namespace zerlinth::lint
