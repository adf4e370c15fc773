#pragma once

#include <string_view>
#include <vector>

#include "ir/module.h"
#include "lint/detector.h"

namespace zerlinth::lint {

// C700: every post-quantum signature check not bracketed by a nullifier: a `MapHas` before it
// and a `MapSet` after it, both keyed by a value derived from the check's operands.
class C700PqVerifyWithoutNonce final : public TabledDetector {
 public:
  C700PqVerifyWithoutNonce();
  std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const override;
};

}  // namespace zerlinth::lint
