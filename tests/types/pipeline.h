#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "support/pipeline.h"
#include "types/checker.h"

namespace zerlinth::types::testing {

// A source run through the real front end up to and including the type checker.
struct Checked {
  std::vector<zerlinth::diag::Diagnostic> upstream;  // lexer, parser and resolver
  std::optional<TypedFile> typed;                    // absent when the parser gave no file

  const std::vector<zerlinth::diag::Diagnostic>& diagnostics() const { return typed->diagnostics; }
  const TypeTable& types() const { return typed->types; }
  // The rendered type recorded for the expression at `span`, or "(none)".
  std::string type_at(zerlinth::diag::Span span) const {
    auto ty = types().get_expr(span);
    return ty ? ty->render(types()) : "(none)";
  }
};

inline Checked check_source(std::string_view text) {
  auto run = zerlinth::testing::run_to<zerlinth::testing::Stage::Typecheck>(text);
  return Checked{std::move(run.upstream), std::move(run.product)};
}

// "E201 type mismatch: ...; E304 ..." for readable failure output.
inline std::string describe(const std::vector<zerlinth::diag::Diagnostic>& diagnostics) {
  std::ostringstream out;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    if (i != 0) out << "; ";
    out << diagnostics[i].code << " " << diagnostics[i].message;
  }
  return out.str();
}

}  // namespace zerlinth::types::testing
