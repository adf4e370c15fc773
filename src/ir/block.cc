#include "ir/block.h"

#include "support/overloaded.h"

namespace zerlinth::ir {

std::vector<BlockId> Terminator::targets() const {
  return std::visit(Overloaded{
                        [](const Jump& t) { return std::vector<BlockId>{t.target}; },
                        [](const Branch& t) { return std::vector<BlockId>{t.then_block, t.else_block}; },
                        [](const FheBranch& t) { return std::vector<BlockId>{t.then_block, t.else_block, t.merge}; },
                        [](const Return&) { return std::vector<BlockId>{}; },
                        [](const RevertWith&) { return std::vector<BlockId>{}; },
                        [](const Unreachable&) { return std::vector<BlockId>{}; },
                    },
                    node);
}

}  // namespace zerlinth::ir
