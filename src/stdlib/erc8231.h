#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "stdlib/options.h"

// ERC-8231, a registry of post-quantum public keys, for `registry` constructs.
namespace zerlinth::stdlib::erc8231 {

// Adds the fields `keys` and `registered`, the five functions `is_registered`, `key_of`,
// `algorithm_id`, `register` and `revoke`, the events `KeyRegistered`, `KeyUpdated` and
// `KeyRevoked` and the errors `NotRegistered` and `AlreadyRegistered`; appends its
// diagnostics to `out`. `update_key` is only reserved: a user function of that name
// conflicts, but none is synthesized.
void synthesize(ir::IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out);

}  // namespace zerlinth::stdlib::erc8231
