#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"
#include "lint/detector.h"

namespace zerlinth::lint {

// C001: in an action, every `SStore` that can execute after a transfer-like instruction: later
// in that instruction's block, or in any block reachable from it along control-flow edges.
class C001StateAfterTransfer final : public TabledDetector {
 public:
  C001StateAfterTransfer();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// C002: every transfer-like instruction in a loop block, in any function.
class C002TransferInLoop final : public TabledDetector {
 public:
  C002TransferInLoop();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W003: an action that makes a transfer-like call without `@non_reentrant`; once per action.
class W003MissingNonReentrant final : public TabledDetector {
 public:
  W003MissingNonReentrant();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// I004: every transfer-like instruction of a field-initializer function (kind 6).
class I004TransferInInitializer final : public TabledDetector {
 public:
  I004TransferInInitializer();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

}  // namespace zerlinth::lint
