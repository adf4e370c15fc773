#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "lexer/transform.h"
#include "parser/parser.h"
#include "privacy/analyzer.h"
#include "resolver/resolver.h"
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
  const zerlinth::diag::SourceId source{0};
  Typed out;
  auto [tokens, lexed] = lexer::tokenize(text, source);
  out.upstream = std::move(lexed);
  auto [file, parsed] = parser::parse(std::move(tokens), source);
  out.upstream.insert(out.upstream.end(), parsed.begin(), parsed.end());
  if (!file) return out;
  auto [resolved, resolved_diags] = resolver::resolve(std::move(*file), source);
  out.upstream.insert(out.upstream.end(), resolved_diags.begin(), resolved_diags.end());
  out.typed = types::typecheck(std::move(resolved));
  out.upstream.insert(out.upstream.end(), out.typed->diagnostics.begin(), out.typed->diagnostics.end());
  return out;
}

inline Analyzed analyze_source(std::string_view text) {
  Typed typed = typecheck_source(text);
  Analyzed out;
  out.upstream = std::move(typed.upstream);
  if (typed.typed) out.checked = analyze_privacy(std::move(*typed.typed));
  return out;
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
