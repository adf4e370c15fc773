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
#include "support/pipeline.h"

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
  auto run = zerlinth::testing::run_to<zerlinth::testing::Stage::Lower>(text, edit);
  return Lowered{std::move(run.upstream), std::move(run.product), std::move(run.diagnostics)};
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
