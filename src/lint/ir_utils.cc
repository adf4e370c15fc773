#include "lint/ir_utils.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "support/dense_table.h"

namespace zerlinth::lint {
namespace {

// The control-flow graph of a function over block positions, its successor lists laid end
// to end: block p's successors are `targets[starts[p]]` up to `targets[starts[p + 1]]`.
struct BlockGraph {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> targets;
  std::optional<std::size_t> entry;

  std::size_t size() const { return starts.size() - 1; }
  std::span<const std::size_t> successors(std::size_t p) const {
    return std::span<const std::size_t>(targets).subspan(starts[p], starts[p + 1] - starts[p]);
  }
};

BlockGraph block_graph(const ir::IrFunction& function) {
  // Each block id's position plus one (0: no block carries it); the first block with an id wins.
  DenseTable<std::size_t> positions(function.blocks.size());
  for (std::size_t p = 0; p < function.blocks.size(); ++p) {
    std::size_t& slot = positions.at(function.blocks[p].id.index);
    if (slot == 0) slot = p + 1;
  }

  BlockGraph graph;
  graph.starts.reserve(function.blocks.size() + 1);
  graph.targets.reserve(2 * function.blocks.size());
  for (const ir::IrBlock& block : function.blocks) {
    graph.starts.push_back(graph.targets.size());
    block.terminator.for_each_target([&](ir::BlockId target) {
      if (const std::size_t position = positions.get(target.index)) graph.targets.push_back(position - 1);
    });
  }
  graph.starts.push_back(graph.targets.size());
  if (const std::size_t position = positions.get(function.entry.index)) graph.entry = position - 1;
  return graph;
}

enum class Visit : std::uint8_t { NotYet, OnStack, Finished };

// A back edge `tail -> header`: the header was still on the walk's stack.
struct BackEdge {
  std::size_t tail = 0;
  std::size_t header = 0;
};

struct DepthFirstWalk {
  std::vector<Visit> visits;
  std::vector<std::size_t> preorder;
  std::vector<BackEdge> back_edges;
};

// An iterative depth-first walk from the entry, so deep graphs cannot exhaust the stack.
DepthFirstWalk walk_depth_first(const BlockGraph& graph) {
  const std::size_t count = graph.size();
  DepthFirstWalk walk{std::vector<Visit>(count, Visit::NotYet), std::vector<std::size_t>(count, 0), {}};
  if (!graph.entry) return walk;

  struct Frame {
    std::size_t block = 0;
    std::size_t next_successor = 0;
  };
  std::vector<Frame> stack{{*graph.entry, 0}};
  walk.visits[*graph.entry] = Visit::OnStack;
  std::size_t discovered = 1;
  while (!stack.empty()) {
    const std::size_t block = stack.back().block;
    const std::span<const std::size_t> successors = graph.successors(block);
    if (stack.back().next_successor == successors.size()) {
      walk.visits[block] = Visit::Finished;
      stack.pop_back();
      continue;
    }
    const std::size_t successor = successors[stack.back().next_successor++];
    if (walk.visits[successor] == Visit::OnStack) {
      walk.back_edges.push_back({block, successor});
    } else if (walk.visits[successor] == Visit::NotYet) {
      walk.visits[successor] = Visit::OnStack;
      walk.preorder[successor] = discovered++;
      stack.push_back({successor, 0});
    }
  }
  return walk;
}

}  // namespace

std::vector<ir::BlockId> terminator_targets(const ir::Terminator& terminator) { return terminator.targets(); }

std::set<std::size_t> loop_blocks(const ir::IrFunction& function) {
  const BlockGraph graph = block_graph(function);
  DepthFirstWalk walk = walk_depth_first(graph);
  if (walk.back_edges.empty()) return {};

  // Predecessors among reachable blocks only: unreachable code is never part of a loop.
  const std::size_t count = graph.size();
  std::vector<std::vector<std::size_t>> predecessors(count);
  for (std::size_t p = 0; p < count; ++p) {
    if (walk.visits[p] == Visit::NotYet) continue;
    for (std::size_t successor : graph.successors(p)) predecessors[successor].push_back(p);
  }

  // The natural loop of `tail -> header` is the header plus every block that reaches the
  // tail without passing through the header. Outer headers come first in preorder, so a
  // block already marked belongs to an enclosing (or the same) loop whose blocks are all
  // marked already: the walk can stop there, and each block is expanded once.
  std::stable_sort(walk.back_edges.begin(), walk.back_edges.end(), [&](const BackEdge& a, const BackEdge& b) {
    return walk.preorder[a.header] < walk.preorder[b.header];
  });
  std::vector<bool> on_loop(count, false);
  std::vector<std::size_t> pending;
  for (const BackEdge& edge : walk.back_edges) {
    on_loop[edge.header] = true;
    if (on_loop[edge.tail]) continue;
    on_loop[edge.tail] = true;
    pending.push_back(edge.tail);
    while (!pending.empty()) {
      const std::size_t block = pending.back();
      pending.pop_back();
      for (std::size_t predecessor : predecessors[block]) {
        if (on_loop[predecessor]) continue;
        on_loop[predecessor] = true;
        pending.push_back(predecessor);
      }
    }
  }

  std::set<std::size_t> positions;
  for (std::size_t p = 0; p < count; ++p) {
    if (on_loop[p]) positions.insert(positions.end(), p);
  }
  return positions;
}

ValueSources value_sources(const ir::IrFunction& function) {
  ValueSources sources(function.values.size());
  for (const ir::IrBlock& block : function.blocks) {
    for (const ir::Instr& instr : block.instrs) {
      if (instr.result) sources.emplace(*instr.result, &instr);
    }
  }
  return sources;
}

bool val_or_operand_from_opcode(const ValueSources& sources, ir::Value value, OpcodePredicate predicate) {
  auto defined = sources.find(value);
  if (defined == sources.end()) return false;
  if (predicate(defined->second->opcode)) return true;
  for (ir::Value operand : defined->second->operands) {
    auto source = sources.find(operand);
    if (source != sources.end() && predicate(source->second->opcode)) return true;
  }
  return false;
}

}  // namespace zerlinth::lint
