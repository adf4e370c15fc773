#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "privacy/analyzer.h"
#include "support/pipeline.h"
#include "types/checker.h"

namespace zerlinth::privacy::testing {

// A source run through the real front end and the privacy analysis. The analysis runs
// whatever the earlier stages reported, so that its own rules can be seen in isolation.
struct Analyzed {
  std::vector<zerlinth::diag::Diagnostic> upstream;  // lexer, parser, resolver and type checker
  std::optional<PrivacyCheckedFile> checked;         // absent when the parser gave no file

  std::vector<zerlinth::diag::Diagnostic> own() const { return checked->own_diagnostics(); }
};

// A source run through the real front end up to and including the type checker.
struct Typed {
  std::vector<zerlinth::diag::Diagnostic> upstream;  // lexer, parser, resolver and type checker
  std::optional<types::TypedFile> typed;             // absent when the parser gave no file
};

inline Typed typecheck_source(std::string_view text) {
  auto run = zerlinth::testing::run_to<zerlinth::testing::Stage::Typecheck>(text);
  run.upstream.insert(run.upstream.end(), run.diagnostics.begin(), run.diagnostics.end());
  return Typed{std::move(run.upstream), std::move(run.product)};
}

inline Analyzed analyze_source(std::string_view text) {
  auto run = zerlinth::testing::run_to<zerlinth::testing::Stage::Privacy>(text);
  return Analyzed{std::move(run.upstream), std::move(run.product)};
}

// "E201; E304" for comparing the earlier stages' findings by code.
inline std::string codes_of(const std::vector<zerlinth::diag::Diagnostic>& diagnostics) {
  std::ostringstream out;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    if (i != 0) out << "; ";
    out << diagnostics[i].code;
  }
  return out.str();
}

// Full texts for failure output.
inline std::string describe(const std::vector<zerlinth::diag::Diagnostic>& diagnostics) {
  std::ostringstream out;
  for (const auto& d : diagnostics) out << "\n  " << d;
  return out.str();
}

}  // namespace zerlinth::privacy::testing
