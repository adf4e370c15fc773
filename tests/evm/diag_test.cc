#include "evm/diag.h"

#include <gtest/gtest.h>

namespace zerlinth::evm {
namespace {

TEST(EvmDiag, UnloweredBuiltinPredicate) {
  const zerlinth::diag::Span at{zerlinth::diag::SourceId{1}, 10, 20};
  const zerlinth::diag::Diagnostic d = diag::unlowered_builtin_predicate(at, "holder_of");
  EXPECT_TRUE(d.is_error());
  EXPECT_EQ(d.code.value, 518u);
  EXPECT_EQ(d.span, at);
  EXPECT_EQ(d.message,
            "`only holder_of` has no real EVM authorization check in this release -- the guard would silently pass "
            "for every caller. Refusing to compile rather than shipping a defeated access-control guard. Use `only "
            "owner`/`only admin`/`only deployer`/an explicit `only <address>`, which ARE enforced, until a release "
            "implements this predicate for real.");
}

}  // namespace
}  // namespace zerlinth::evm
