/*
 * Lists a terminator's successors in visiting order, repeating a block named twice.
 */
#include "ir/block.h"

namespace zerlinth::ir {

std::vector<BlockId> Terminator::targets() const {
  std::vector<BlockId> targets;
  for_each_target([&](BlockId target) { targets.push_back(target); });
  return targets;
}

}  // namespace zerlinth::ir
