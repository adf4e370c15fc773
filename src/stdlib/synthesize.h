#pragma once

#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "stdlib/options.h"

namespace zerlinth::stdlib {

// Adds the standard surface the construct's kind calls for, as `options` switch it on: ERC-20
// or ERC-8227 (when declared `confidential`) for a `token`, ERC-721 for an `nft`, ERC-8231 for
// a `registry`, the amnesia ceremony for a `ceremony`. `ballot`, `vault` and `bridge`, and an
// `nft` or `registry` whose switch is off, pass through with warning E606. The user's own
// declarations are only appended to. Returns the module and this stage's diagnostics in the
// order they arose; never fails.
std::pair<ir::IrModule, std::vector<zerlinth::diag::Diagnostic>> lower_stdlib(ir::IrModule module,
                                                                               const StdlibOptions& options);

}  // namespace zerlinth::stdlib
