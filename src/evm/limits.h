#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diag/diagnostic.h"
#include "evm/abi.h"

namespace zerlinth::evm {

// Above this many runtime bytes the contract is close to the EIP-170 limit.
inline constexpr std::uint32_t kRuntimeWarningSize = 20480;

// E507 when the runtime exceeds `limit`, and independently the E504 warning past 20 KB.
std::vector<diag::Diagnostic> check_runtime_size(std::uint32_t size, std::uint32_t limit, diag::Span at);

// One E506 for every function whose selector an earlier name (in ascending name order) has.
std::vector<diag::Diagnostic> check_selector_collisions(const std::map<std::string, Selector>& selectors,
                                                        diag::Span at);

}  // namespace zerlinth::evm
