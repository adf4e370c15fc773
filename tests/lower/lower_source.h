#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "lexer/transform.h"
#include "lower/builder.h"
#include "parser/parser.h"
#include "privacy/analyzer.h"
#include "resolver/resolver.h"
#include "types/checker.h"

namespace zerlinth::lower::testing {

using ir::IrModule;

// A source run through the real front end and the lowering.
struct Lowered {
  std::vector<zerlinth::diag::Diagnostic> upstream;  // lexer to privacy analysis
  std::optional<IrModule> module;                    // absent when the parser gave no file
  std::vector<zerlinth::diag::Diagnostic> diagnostics;  // the lowering's own
};

// `edit` may change the tree before it is resolved, for shapes the parser never produces.
inline Lowered lower_source(std::string_view text, const std::function<void(parser::File&)>& edit = {}) {
  const zerlinth::diag::SourceId source{0};
  Lowered out;
  auto [tokens, lexed] = lexer::tokenize(text, source);
  out.upstream = std::move(lexed);
  auto [file, parsed] = parser::parse(std::move(tokens), source);
  out.upstream.insert(out.upstream.end(), parsed.begin(), parsed.end());
  if (!file) return out;
  if (edit) edit(*file);
  auto [resolved, resolved_diags] = resolver::resolve(std::move(*file), source);
  out.upstream.insert(out.upstream.end(), resolved_diags.begin(), resolved_diags.end());
  privacy::PrivacyCheckedFile checked = privacy::analyze_privacy(types::typecheck(std::move(resolved)));
  out.upstream.insert(out.upstream.end(), checked.diagnostics.begin(), checked.diagnostics.end());
  auto [module, diagnostics] = build_ir(std::move(checked));
  out.module = std::move(module);
  out.diagnostics = std::move(diagnostics);
  return out;
}

// "E201 error: ...; E304 warning: ..." for readable failure output.
inline std::string describe(const std::vector<zerlinth::diag::Diagnostic>& diagnostics) {
  std::ostringstream out;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    if (i != 0) out << "; ";
    out << diagnostics[i].code << " " << diagnostics[i].message;
  }
  return out.str();
}

// True when none of `diagnostics` is an error.
inline bool error_free(const std::vector<zerlinth::diag::Diagnostic>& diagnostics) {
  return !zerlinth::diag::has_error(diagnostics);
}

}  // namespace zerlinth::lower::testing
