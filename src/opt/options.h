#pragma once

#include <cstdint>

namespace zerlinth::opt {

// Which optimizer passes run, how often the sequence may repeat, and whether the module is
// validated after every pass.
struct OptimizerOptions {
  std::uint32_t max_iterations = 10;
  bool precompute = true;
  bool constant_fold = true;
  bool fhe_fold = true;
  bool sload_coalesce = true;
  bool cse = true;
  bool dce = true;
  bool validate = false;

  // True when some pass may change the module.
  bool changes_module() const { return precompute || constant_fold || fhe_fold || sload_coalesce || cse || dce; }

  // What the server's deep check uses: ten iterations, every pass, no validation.
  static constexpr OptimizerOptions deep_check() { return {10, true, true, true, true, true, true, false}; }
  // Every pass switched off (the iteration bound stays: zero iterations is an error).
  static constexpr OptimizerOptions passes_off() { return {10, false, false, false, false, false, false, false}; }
};

}  // namespace zerlinth::opt
