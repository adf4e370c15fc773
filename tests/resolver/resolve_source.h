#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "resolver/resolver.h"
#include "support/pipeline.h"

namespace zerlinth::resolver::testing {

// The resolver's product and diagnostics for one source text.
struct Resolution {
  ResolvedFile resolved;
  std::vector<zerlinth::diag::Diagnostic> diagnostics;
};

// Lexes, parses and resolves `text` as source 0. The text must lex and parse cleanly: a test
// of the resolver that starts from a broken tree tests nothing.
inline std::optional<Resolution> resolve_source(std::string_view text) {
  auto run = zerlinth::testing::run_to<zerlinth::testing::Stage::Resolve>(text);
  EXPECT_TRUE(run.upstream.empty()) << run.upstream.front();
  if (!run.product || !run.upstream.empty()) {
    ADD_FAILURE() << "the test source does not parse cleanly:\n" << text;
    return std::nullopt;
  }
  return Resolution{std::move(*run.product), std::move(run.diagnostics)};
}

}  // namespace zerlinth::resolver::testing
