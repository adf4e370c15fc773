#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "lexer/transform.h"
#include "parser/parser.h"
#include "resolver/resolver.h"

namespace zerlinth::resolver::testing {

// The resolver's product and diagnostics for one source text.
struct Resolution {
  ResolvedFile resolved;
  std::vector<zerlinth::diag::Diagnostic> diagnostics;
};

// Lexes, parses and resolves `text` as source 0. The text must lex and parse cleanly: a test
// of the resolver that starts from a broken tree tests nothing.
inline std::optional<Resolution> resolve_source(std::string_view text) {
  const zerlinth::diag::SourceId source{0};
  auto [tokens, lex_diagnostics] = lexer::tokenize(text, source);
  auto [file, parse_diagnostics] = parser::parse(std::move(tokens), source);
  EXPECT_TRUE(lex_diagnostics.empty()) << lex_diagnostics.front();
  EXPECT_TRUE(parse_diagnostics.empty()) << parse_diagnostics.front();
  if (!file || !lex_diagnostics.empty() || !parse_diagnostics.empty()) {
    ADD_FAILURE() << "the test source does not parse cleanly:\n" << text;
    return std::nullopt;
  }
  auto [resolved, diagnostics] = resolve(std::move(*file), source);
  return Resolution{std::move(resolved), std::move(diagnostics)};
}

}  // namespace zerlinth::resolver::testing
