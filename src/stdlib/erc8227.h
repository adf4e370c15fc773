#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "stdlib/options.h"

// ERC-8227, the token interface over encrypted balances, for `confidential` token constructs.
namespace zerlinth::stdlib::erc8227 {

// Adds the fields `total_supply` (plaintext), `balances` and `allowances` (encrypted
// amounts), the nine functions of the encrypted surface, the events `TransferEncrypted` and
// `ApprovalEncrypted` and the errors `InsufficientEncryptedBalance` and
// `InsufficientEncryptedAllowance`, reading the token metadata; appends its diagnostics to
// `out`.
void synthesize(ir::IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out);

}  // namespace zerlinth::stdlib::erc8227
