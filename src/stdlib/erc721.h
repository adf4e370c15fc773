#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "stdlib/func_builder.h"
#include "stdlib/options.h"

// ERC-721 for `nft` constructs.
namespace zerlinth::stdlib::erc721 {

// Adds the fields `owners`, `balances`, `token_approvals` and `operator_approvals`, the twelve
// functions of the interface, the events `Transfer`, `Approval` and `ApprovalForAll` and the
// five errors, reading the `name`, `symbol` and `base_uri` metadata; appends its diagnostics
// to `out`. Only the deployer may `mint`, and never to the zero address.
void synthesize(ir::IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out);

// Emits into the current block the test that `caller` may move the token `token_id` owned by
// `owner`: it is the owner, the token's approved address, or an operator the owner approved.
// Returns its `Bool` value.
ir::Value emit_is_authorized(FuncBuilder& fb, const ir::IrModule& module, ir::Value owner, ir::Value caller,
                             ir::Value token_id, ir::GlobalId token_approvals, ir::GlobalId operator_approvals);

}  // namespace zerlinth::stdlib::erc721
