#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"
#include "lint/detector.h"

namespace zerlinth::lint {

// C100: an action that writes a scalar field (`SStore`) with no `only` guard; once per action.
class C100NoAccessGuard final : public TabledDetector {
 public:
  C100NoAccessGuard();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// C101: every block that branches on a value read from, or computed one step from, the block
// number or timestamp.
class C101BlockConditionAsAuth final : public TabledDetector {
 public:
  C101BlockConditionAsAuth();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W102: a function guarded by `only admin` without a `vdf_locked` qualifier.
class W102AdminNoTimelock final : public TabledDetector {
 public:
  W102AdminNoTimelock();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// W103: a function guarded by `only owner`.
class W103OwnerZeroRisk final : public TabledDetector {
 public:
  W103OwnerZeroRisk();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

// I104: every `SStore`, in an action, to a field whose name contains "owner" or "admin".
class I104SingleStepOwnerTransfer final : public TabledDetector {
 public:
  I104SingleStepOwnerTransfer();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

}  // namespace zerlinth::lint
