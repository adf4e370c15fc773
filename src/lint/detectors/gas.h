#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"
#include "lint/detector.h"

namespace zerlinth::lint {

// C1100: a function without `@batch_up_to` that loops or iterates a collection; once per function.
class C1100UnboundedLoop final : public TabledDetector {
 public:
  C1100UnboundedLoop();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W1101: a view of more than 150 instructions.
class W1101ExpensiveView final : public TabledDetector {
 public:
  W1101ExpensiveView();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W1102: every `SStore` or `MapSet` in a loop block.
class W1102StoreInLoop final : public TabledDetector {
 public:
  W1102StoreInLoop();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// I1103: a function of more than 500 instructions.
class I1103HighInstructionCount final : public TabledDetector {
 public:
  I1103HighInstructionCount();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

}  // namespace zerlinth::lint
