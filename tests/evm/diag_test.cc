/*
 * Builds two diagnostics straight from the functions in `diag`, without compiling a module, and
 * compares severity, number and complete message text, so that a reworded message fails even when
 * its code stays the same.
 */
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

TEST(EvmDiag, FarJumpDestinationNamesTheFirstAndCountsTheRest) {
  const zerlinth::diag::Span at{zerlinth::diag::SourceId{0}, 0, 0};
  // The ending does not depend on the count, so it is written once and the rows below differ only
  // in their subject and verb.
  const std::string tail =
      " beyond offset 65535, which the 16-bit jump targets of this release cannot reach. Refusing to ship code whose "
      "jumps land elsewhere. Split the contract or lower `max_runtime_size` back to the EIP-170 limit.";
  struct Case {
    std::size_t more;
    std::string message;
  };
  // `more` counts the destinations beyond the named one: 0 gives the singular `lies` and no count,
  // while 1 already needs the plural `and 1 more lie`. 2787 shows that a large count is printed in
  // plain digits.
  const Case cases[] = {
      {0, "jump destination `fn_f@0_b9` lies" + tail},
      {1, "jump destination `fn_f@0_b9` and 1 more lie" + tail},
      {2787, "jump destination `fn_f@0_b9` and 2787 more lie" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more);
    const zerlinth::diag::Diagnostic d = diag::code_too_long_for_jumps(at, "fn_f@0_b9", c.more);
    EXPECT_TRUE(d.is_error());
    EXPECT_EQ(d.code.value, 527u);
    EXPECT_EQ(d.message, c.message);
  }
}

}  // namespace
}  // namespace zerlinth::evm
