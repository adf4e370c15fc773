#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"

namespace zerlinth::evm {

// One category of mocked cryptography a contract relies on, with the helper that serves it.
struct MockedCryptoUsage {
  std::string_view category;  // "fhe", "zk", "pq" or "amnesia"
  std::string_view helper;    // "MockedFHEHelper", ...
};

// The categories that occur in the module, in the order fhe, zk, pq, amnesia.
std::vector<MockedCryptoUsage> detect_mocked_crypto_usage(const ir::IrModule& module);

}  // namespace zerlinth::evm
