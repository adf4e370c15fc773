#pragma once

#include <optional>
#include <string_view>

#include "diag/diagnostic.h"
#include "evm/abi.h"
#include "evm/config.h"
#include "evm/target.h"
#include "ir/opcode.h"

namespace zerlinth::evm {

// The mock chain's selector for an opcode: Keccak-256 of "zerlinth.precompile.{name}:v1".
Selector precompile_selector(std::string_view stable_name);

// The method of the version 0.9 helper contract that serves an opcode, when it has one.
std::optional<Selector> helper_selector_for_opcode(std::string_view stable_name);

// The selector a call to the precompile of `stable_name` carries on `target`, with E520 at `at`
// when a target other than `mockchain` has no helper method for it (the mock chain's selector
// is used then, and the diagnostic keeps the build from succeeding).
struct PrecompileCall {
  Selector selector;
  std::optional<zerlinth::diag::Diagnostic> problem;
};
PrecompileCall precompile_call_selector(std::string_view stable_name, Target target, zerlinth::diag::Span at);

// The family of mocked cryptography whose helper serves `opcode` on the mock chain: "fhe",
// "zk", "pq" or "amnesia"; nothing for an opcode no mocked helper serves.
std::optional<std::string_view> mocked_family(ir::Opcode::Kind opcode);

}  // namespace zerlinth::evm
