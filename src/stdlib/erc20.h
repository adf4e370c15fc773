#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "stdlib/options.h"

// ERC-20 for ordinary `token` constructs.
namespace zerlinth::stdlib::erc20 {

// Adds the fields `total_supply`, `balances` and `allowances`, the nine standard functions,
// the events `Transfer` and `Approval` and the errors `InsufficientBalance` and
// `InsufficientAllowance`, reading the token metadata; appends its diagnostics to `out`.
void synthesize(ir::IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out);

}  // namespace zerlinth::stdlib::erc20
