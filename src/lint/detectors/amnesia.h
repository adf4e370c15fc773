#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"
#include "lint/detector.h"

namespace zerlinth::lint {

// C801: in an action guarded by `when phase == K`, every store of a constant N <= K to that
// phase field. Fields whose name contains "phase" are phase fields.
class C801CeremonyPhaseBackwardTransition final : public TabledDetector {
 public:
  C801CeremonyPhaseBackwardTransition();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

}  // namespace zerlinth::lint
