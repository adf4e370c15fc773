/*
 * Picks the synthesizer that fits a construct's kind and runs it on the module in place. Marking
 * of payable functions comes before that choice and public getters after it, and both run for
 * every kind. The stages share one diagnostics list, so its order follows the order of the calls.
 */
#include "stdlib/synthesize.h"

#include <string_view>

#include "stdlib/accessors.h"
#include "stdlib/amnesia_ceremony.h"
#include "stdlib/diag.h"
#include "stdlib/erc20.h"
#include "stdlib/erc721.h"
#include "stdlib/erc8227.h"
#include "stdlib/erc8231.h"
#include "support/construct.h"

namespace zerlinth::stdlib {

std::pair<ir::IrModule, std::vector<zerlinth::diag::Diagnostic>> lower_stdlib(ir::IrModule module,
                                                                               const StdlibOptions& options) {
  using Kind = ConstructKind;
  std::vector<zerlinth::diag::Diagnostic> out;
  // Runs before any synthesizer, so it sees only the functions the module arrived with.
  mark_payable(module);
  auto pass_through = [&](std::string_view kind_word) {
    out.push_back(diag::synthesis_not_implemented(module.span, kind_word));
  };
  switch (module.kind) {
    case Kind::Token:
      // Privacy is decided before the switches. A confidential token with `erc8227` off therefore
      // gets no interface even when `erc20` is on, and no warning is given.
      if (module.privacy_mode == Visibility::Confidential) {
        if (options.erc8227) erc8227::synthesize(module, options, out);
      } else if (options.erc20) {
        erc20::synthesize(module, options, out);
      }
      break;
    case Kind::Nft:
      if (options.erc721) {
        erc721::synthesize(module, options, out);
      } else {
        pass_through("nft");
      }
      break;
    case Kind::Registry:
      if (options.erc8231) {
        erc8231::synthesize(module, options, out);
      } else {
        pass_through("registry");
      }
      break;
    case Kind::Ceremony:
      if (options.amnesia_ceremony) amnesia_ceremony::synthesize(module, out);
      break;
    case Kind::Ballot: pass_through("ballot"); break;
    case Kind::Vault: pass_through("vault"); break;
    case Kind::Bridge: pass_through("bridge"); break;
    // These kinds have no standard surface. Naming them without a `default` lets a compiler's
    // switch warning point here when a kind is added.
    case Kind::Module:
    case Kind::Record:
    case Kind::Counter:
    case Kind::Board:
    case Kind::Market:
    case Kind::Test:
      break;
  }
  // Comes after the switch so that it works on the module with the synthesized fields and
  // functions already in it.
  add_public_getters(module, out);
  return {std::move(module), std::move(out)};
}

}  // namespace zerlinth::stdlib
