/*
 * Removes code that has no effect on the function, in two steps: blocks that cannot be reached
 * from the entry, then instructions whose results nothing live needs. Liveness starts at the
 * signature, the terminators and the instructions that must stay, and spreads backwards from each
 * value to the operands of its definer. Unreachable blocks go first, so that uses inside them keep
 * nothing alive.
 */
#include "opt/dce.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "opt/effects.h"
#include "opt/helpers.h"
#include "support/dense_table.h"
#include "support/overloaded.h"

namespace zerlinth::opt::dce {
namespace {

using ir::BlockId;
using ir::Value;

bool remove_unreachable(ir::IrFunction& function) {
  // Block ids are dense; the first block carrying an id is the one found.
  DenseTable<const ir::IrBlock*> blocks(function.blocks.size());
  DenseTable<std::uint8_t> marks(function.blocks.size());
  for (const ir::IrBlock& block : function.blocks) {
    const ir::IrBlock*& slot = blocks.at(block.id.index);
    if (slot == nullptr) slot = &block;
  }
  auto find = [&](BlockId id) { return blocks.get(id.index); };
  // Marks `id` reached; true when it was not before.
  auto reach = [&](BlockId id) { return std::exchange(marks.at(id.index), 1) == 0; };
  auto reached = [&](BlockId id) { return marks.get(id.index) != 0; };
  // Without an entry block nothing would be reached and the whole function would be erased, so it
  // is left alone.
  if (find(function.entry) == nullptr) return false;

  reach(function.entry);
  std::vector<BlockId> pending{function.entry};
  while (!pending.empty()) {
    const ir::IrBlock* block = find(pending.back());
    pending.pop_back();
    if (block == nullptr) continue;
    for (BlockId target : block->terminator.targets()) {
      // Marking before pushing queues each id at most once, which ends the walk on loops.
      if (reach(target)) pending.push_back(target);
    }
  }
  const std::size_t before = function.blocks.size();
  // The test reads only the marks: erasing moves blocks, so the pointers in `blocks` must not be
  // used from here on.
  std::erase_if(function.blocks, [&](const ir::IrBlock& block) { return !reached(block.id); });
  return function.blocks.size() != before;
}

// Liveness over value numbers; values outside the function's numbering are simply not tracked.
class Liveness {
 public:
  explicit Liveness(const ir::IrFunction& function)
      : live_(next_value_number(function), false), definers_(live_.size(), nullptr) {
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        if (instr.result && instr.result->index < definers_.size()) definers_[instr.result->index] = &instr;
      }
    }
  }

  void mark(Value value) {
    // The range check lets `propagate` index `definers_` unchecked, and the test for already live
    // values ends cycles of values that depend on each other.
    if (value.index >= live_.size() || live_[value.index]) return;
    live_[value.index] = true;
    pending_.push_back(value);
  }
  void mark_all(const std::vector<Value>& values) {
    for (Value value : values) mark(value);
  }

  // Marks what the live values are computed from, transitively.
  void propagate() {
    while (!pending_.empty()) {
      Value value = pending_.back();
      pending_.pop_back();
      if (const ir::Instr* definer = definers_[value.index]) mark_all(definer->operands);
    }
  }

  bool is_live(Value value) const { return value.index < live_.size() && live_[value.index]; }

 private:
  // Must be declared before `definers_`, whose initialiser takes its size from this vector.
  std::vector<bool> live_;
  std::vector<const ir::Instr*> definers_;
  std::vector<Value> pending_;
};

// Values named by parameters, guards, qualifiers and precompute annotations are not operands of an
// instruction, so they have to be marked here or their definitions could be removed.
void mark_signature(const ir::IrFunction& function, Liveness& liveness) {
  for (const ir::IrParam& param : function.params) liveness.mark(param.value);
  for (const ir::IrGuard& guard : function.guards) {
    std::visit(Overloaded{
                   [](const ir::IrGuard::Caller&) {},
                   [](const ir::IrGuard::Deployer&) {},
                   [](const ir::IrGuard::Owner&) {},
                   [](const ir::IrGuard::Admin&) {},
                   [](const ir::IrGuard::Parties&) {},
                   [](const ir::IrGuard::Guardians&) {},
                   [](const ir::IrGuard::Holders&) {},
                   [&](const ir::IrGuard::Predicate& g) { liveness.mark_all(g.args); },
                   [&](const ir::IrGuard::Address& g) { liveness.mark(g.value); },
                   [](const ir::IrGuard::Unresolved&) {},
                   [&](const ir::IrGuard::When& g) { liveness.mark(g.cond); },
                   [&](const ir::IrGuard::Given& g) { liveness.mark(g.cond); },
               },
               guard.node);
  }
  for (const ir::IrActionQualifier& qualifier : function.qualifiers) liveness.mark_all(qualifier.values);
  for (const ir::IrAnnotation& annotation : function.annotations) {
    if (const auto* precompute = annotation.get_if<ir::IrAnnotation::Precompute>()) liveness.mark(precompute->value);
  }
}

bool remove_dead(ir::IrFunction& function) {
  Liveness liveness(function);
  mark_signature(function, liveness);
  for (const ir::IrBlock& block : function.blocks) {
    for (const ir::Instr& instr : block.instrs) {
      // A removable instruction does not mark its operands here; they become live only if its
      // result does. If `y = x + 1` is unused, `x` gains no use from it, and both can go in one
      // run.
      if (!instr.result || !removable_when_unused(function, instr)) liveness.mark_all(instr.operands);
    }
    liveness.mark_all(terminator_uses(block.terminator));
  }
  // Has to finish before anything is erased, because the definers are pointers into the
  // instruction lists. The sweep below asks only for the live flags.
  liveness.propagate();

  bool changed = false;
  for (ir::IrBlock& block : function.blocks) {
    const std::size_t before = block.instrs.size();
    std::erase_if(block.instrs, [&](const ir::Instr& instr) {
      // Uses the same removability test as the marking above; if the two differed, an instruction
      // could stay while the definitions of its operands were removed.
      return instr.result && !liveness.is_live(*instr.result) && removable_when_unused(function, instr);
    });
    if (block.instrs.size() == before) continue;
    changed = true;
    // Erasing shifts the instructions behind the gap, so the definitions recorded for this block
    // are brought up to date.
    renumber_definitions(function, block);
  }
  return changed;
}

}  // namespace

bool run_function(ir::IrFunction& function) {
  bool changed = remove_unreachable(function);
  // `|=` does not short-circuit, so this step runs even when blocks were already removed.
  changed |= remove_dead(function);
  return changed;
}

}  // namespace zerlinth::opt::dce
