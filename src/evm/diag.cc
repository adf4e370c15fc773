#include "evm/diag.h"

#include "support/fill.h"

namespace zerlinth::evm::diag {

using zerlinth::diag::DiagCode;

Diagnostic unlowered_builtin_predicate(Span at, std::string_view predicate) {
  return Diagnostic::error(
      DiagCode{518},
      fill("`only {}` has no real EVM authorization check in this release -- the guard would silently pass for every "
           "caller. Refusing to compile rather than shipping a defeated access-control guard. Use `only owner`/`only "
           "admin`/`only deployer`/an explicit `only <address>`, which ARE enforced, until a release implements this "
           "predicate for real.",
           {predicate}),
      at);
}

Diagnostic no_helper_method(Span at, std::string_view opcode, std::string_view target) {
  return Diagnostic::error(
      DiagCode{520},
      fill("`{}` has no method on the V0.9 helper contract for target `{}`. Emitting a call anyway would carry a "
           "selector that matches no function on that contract, so the primitive would be neither real nor mocked "
           "and the action would revert on first use. Build for `mockchain`, whose native runtime implements this "
           "opcode, or wait for a helper release that adds the method.",
           {opcode, target}),
      at);
}

}  // namespace zerlinth::evm::diag
