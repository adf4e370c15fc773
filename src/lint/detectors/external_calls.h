#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"
#include "lint/detector.h"

namespace zerlinth::lint {

// C300: every `Transfer` whose recipient is the result of `LoadZeroAddress`.
class C300TransferToZeroAddress final : public TabledDetector {
 public:
  C300TransferToZeroAddress();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// C301: every `Transfer` to a parameter of the function, when the function has no `Assert`.
class C301UncheckedTransferParam final : public TabledDetector {
 public:
  C301UncheckedTransferParam();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W302: every `Transfer` in a loop block.
class W302TransferInLoopExt final : public TabledDetector {
 public:
  W302TransferInLoopExt();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W303: every `Transfer` of a function that has no `Assert` anywhere.
class W303NoEnsureBeforeTransfer final : public TabledDetector {
 public:
  W303NoEnsureBeforeTransfer();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// I304: every `Transfer` of a function that emits no event.
class I304TransferWithNoLogging final : public TabledDetector {
 public:
  I304TransferWithNoLogging();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

}  // namespace zerlinth::lint
