#include "lint/ir_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "ir/function_builder.h"

namespace zerlinth::lint {
namespace {

using ir::BlockId;
using ir::Terminator;

// A function whose blocks carry `ids` (default: their positions) and end in a terminator
// with the given successor ids: none returns, one jumps, two branch, three branch on an
// encrypted condition (then, else, merge).
ir::IrFunction function_with_edges(const std::vector<std::vector<std::uint32_t>>& successors,
                                   std::vector<std::uint32_t> ids = {}) {
  ir::IrFunction function;
  for (std::size_t p = 0; p < successors.size(); ++p) {
    ir::IrBlock block;
    block.id = BlockId{ids.empty() ? static_cast<std::uint32_t>(p) : ids[p]};
    const auto& to = successors[p];
    if (to.size() == 0) block.terminator = Terminator::Return{};
    if (to.size() == 1) block.terminator = Terminator::Jump{BlockId{to[0]}, {}};
    if (to.size() == 2) block.terminator = Terminator::Branch{ir::Value{0}, BlockId{to[0]}, BlockId{to[1]}, {}, {}};
    if (to.size() == 3) {
      block.terminator = Terminator::FheBranch{ir::Value{0}, BlockId{to[0]}, BlockId{to[1]}, BlockId{to[2]}, {}, {}};
    }
    function.blocks.push_back(block);
  }
  function.entry = BlockId{ids.empty() ? 0 : ids[0]};
  return function;
}

TEST(LoopBlocks, BlocksOnCycles) {
  struct Case {
    std::string_view name;
    std::vector<std::vector<std::uint32_t>> successors;
    std::set<std::size_t> loop;
  };
  const Case cases[] = {
      {"straight line", {{1}, {2}, {}}, {}},
      // if a { if b {} } : the inner merge (5) is laid out after the outer merge (3) and
      // jumps back to it, which is no cycle.
      {"nested ifs", {{1, 2}, {4, 5}, {3}, {}, {5}, {3}}, {}},
      {"encrypted branch with its merge", {{1, 2, 3}, {3}, {3}, {}}, {}},
      {"for loop: header and body", {{1}, {2, 3}, {1}, {}}, {1, 2}},
      {"loop jumping to itself", {{1}, {1, 2}, {}}, {1}},
      // The body's if-blocks (4, 5, 6) come after the exit (3) in the list; the exit is no loop block.
      {"loop body with an if", {{1}, {2, 3}, {4, 5}, {}, {6}, {6}, {1}}, {1, 2, 4, 5, 6}},
      {"nested loops", {{1}, {2, 5}, {3}, {2, 4}, {1}, {}}, {1, 2, 3, 4}},
      // The inner back edge is met first; block 2 lies only on the outer loop.
      {"block between the outer and the inner header", {{1}, {2, 6}, {3}, {4, 5}, {3}, {1}, {}}, {1, 2, 3, 4, 5}},
      {"two loops in a row", {{1}, {2, 3}, {1}, {4, 5}, {3}, {}}, {1, 2, 3, 4}},
      {"cycle unreachable from the entry", {{}, {2}, {1}}, {}},
      {"unreachable block jumping into a loop body", {{1}, {2, 3}, {1}, {}, {2}}, {1, 2}},
      {"target with no block", {{7}, {1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loop_blocks(function_with_edges(c.successors)), c.loop);
  }
}

TEST(LoopBlocks, FindsBlocksByIdNotPosition) {
  // Blocks 1, 2 and 4 were removed: the loop 5 -> 3 -> 5 sits at positions 1 and 2.
  EXPECT_EQ(loop_blocks(function_with_edges({{5}, {3, 6}, {5}, {}}, {0, 5, 3, 6})), (std::set<std::size_t>{1, 2}));
  // No block carries the entry id: nothing is reachable.
  ir::IrFunction no_entry = function_with_edges({{1}, {0}});
  no_entry.entry = BlockId{9};
  EXPECT_TRUE(loop_blocks(no_entry).empty());
  EXPECT_TRUE(loop_blocks(ir::IrFunction{}).empty());
}

TEST(LoopBlocks, LongChainsNeedNoDeepRecursion) {
  constexpr std::uint32_t kBlocks = 200000;
  std::vector<std::vector<std::uint32_t>> successors(kBlocks);
  for (std::uint32_t b = 0; b + 1 < kBlocks; ++b) successors[b] = {b + 1};
  successors[kBlocks - 1] = {1};
  const std::set<std::size_t> loop = loop_blocks(function_with_edges(successors));
  EXPECT_EQ(loop.size(), kBlocks - 1);
  EXPECT_FALSE(loop.contains(0));
}

TEST(TerminatorTargets, SuccessorsInTerminatorOrder) {
  EXPECT_EQ(terminator_targets(Terminator::Jump{BlockId{4}, {}}), (std::vector<BlockId>{BlockId{4}}));
  EXPECT_EQ(terminator_targets(Terminator::Branch{ir::Value{0}, BlockId{2}, BlockId{1}, {}, {}}),
            (std::vector<BlockId>{BlockId{2}, BlockId{1}}));
  EXPECT_EQ(terminator_targets(Terminator::FheBranch{ir::Value{0}, BlockId{1}, BlockId{2}, BlockId{3}, {}, {}}),
            (std::vector<BlockId>{BlockId{1}, BlockId{2}, BlockId{3}}));
  EXPECT_TRUE(terminator_targets(Terminator::Return{}).empty());
  EXPECT_TRUE(terminator_targets(Terminator::RevertWith{"Short", {}}).empty());
  EXPECT_TRUE(terminator_targets(Terminator::Unreachable{}).empty());
}

bool reads_time(const ir::Opcode& opcode) { return opcode.kind() == ir::Opcode::LoadNow; }

TEST(ValOrOperandFromOpcode, LooksOneLevelDeep) {
  const diag::Span span{diag::SourceId{0}, 0, 1};
  ir::FunctionBuilder builder(0, ir::Name{"f", span}, ir::FunctionKind::Action, span);
  const ir::Value param = builder.add_param("d", types::Ty::duration(), span);
  const ir::Value now = builder.emit_value(ir::Opcode::LoadNow, {}, types::Ty::time(), types::PrivacyDomain::Plaintext, span);
  const ir::Value one_step =
      builder.emit_value(ir::Opcode::TimeAdd, {now, param}, types::Ty::time(), types::PrivacyDomain::Plaintext, span);
  const ir::Value two_steps = builder.emit_value(ir::Opcode::TimeAdd, {one_step, param}, types::Ty::time(),
                                                 types::PrivacyDomain::Plaintext, span);
  const ir::IrFunction function = std::move(builder).finish();

  const ValueSources sources = value_sources(function);
  EXPECT_EQ(sources.size(), 3u);
  ASSERT_NE(sources.find(one_step), sources.end());
  EXPECT_EQ(sources.find(one_step)->second->opcode.kind(), ir::Opcode::TimeAdd);
  EXPECT_EQ(sources.find(param), sources.end());
  EXPECT_TRUE(val_or_operand_from_opcode(sources, now, reads_time));
  EXPECT_TRUE(val_or_operand_from_opcode(sources, one_step, reads_time));
  EXPECT_FALSE(val_or_operand_from_opcode(sources, two_steps, reads_time));
  EXPECT_FALSE(val_or_operand_from_opcode(sources, param, reads_time));
  EXPECT_FALSE(val_or_operand_from_opcode(sources, ir::Value{99}, reads_time));
}

}  // namespace
}  // namespace zerlinth::lint
