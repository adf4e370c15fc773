#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"
#include "lint/detector.h"

namespace zerlinth::lint {

// W1200: every hash or randomness instruction with an operand read from, or computed one step
// from, the current time or block timestamp.
class W1200TimestampForRandomness final : public TabledDetector {
 public:
  W1200TimestampForRandomness();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W1201: every block that branches on a value read from, or computed one step from, the block
// number.
class W1201BlockNumberInBranch final : public TabledDetector {
 public:
  W1201BlockNumberInBranch();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// I1202: an action that reads the time; once, at the first read.
class I1202TimestampDependency final : public TabledDetector {
 public:
  I1202TimestampDependency();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

}  // namespace zerlinth::lint
