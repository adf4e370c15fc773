/*
 * Reports transfer-like instructions that sit where re-entry matters: ahead of a storage write,
 * inside a loop, in an action that lacks an annotation, or in a field initializer. Each detector
 * walks the module's functions on its own and passes nothing to the next. The storage-write check
 * depends on control flow, so it first works out which blocks can run after a transfer and then
 * scans each block with a running flag. The four detectors share one test, `is_transfer_like`, so
 * a change to it shifts all of their results.
 */
#include "lint/detectors/reentrancy.h"

#include <set>
#include <unordered_map>

#include "lint/detectors/queries.h"
#include "lint/ir_utils.h"
#include "support/fill.h"

namespace zerlinth::lint {
namespace {

constexpr DetectorInfo kC001{
    "C001", "state_modification_after_transfer", LintSeverity::Critical, Category::Reentrancy,
    "State is modified after an external Transfer — classic reentrancy pattern.",
    "Move all state updates before the Transfer call"};
constexpr DetectorInfo kC002{
    "C002", "transfer_in_loop", LintSeverity::Critical, Category::Reentrancy,
    "Transfer inside a loop amplifies reentrancy attack surface.",
    "Prefer pull-over-push: let recipients claim funds"};
constexpr DetectorInfo kW003{
    "W003", "missing_non_reentrant", LintSeverity::Warning, Category::Reentrancy,
    "Action performs a Transfer without an `@non_reentrant` annotation.",
    "Add `@non_reentrant` to guard against reentrant calls"};
constexpr DetectorInfo kI004{
    "I004", "transfer_in_initializer", LintSeverity::Info, Category::Reentrancy,
    "A field initializer contains a Transfer, which executes at deployment time.",
    "Move transfers to a dedicated `init` action instead"};

// For each block position, whether the block can run after a transfer-like instruction: it is
// reachable along one or more control-flow edges from a block that holds one. A block on a
// loop with a transfer in it reaches itself, so its writes before the transfer count too.
std::vector<bool> blocks_after_transfer(const ir::IrFunction& function) {
  // `try_emplace` keeps the first block that carries an id, the same rule `block_graph` follows
  // for duplicates.
  std::unordered_map<ir::BlockId, std::size_t> position;
  for (std::size_t b = 0; b < function.blocks.size(); ++b) position.try_emplace(function.blocks[b].id, b);
  std::vector<bool> reached(function.blocks.size(), false);
  std::vector<std::size_t> pending;
  // A block is marked before it is queued, so it enters `pending` at most once and the walk ends
  // even on cyclic graphs. Targets that name no block are skipped.
  auto visit_successors = [&](std::size_t b) {
    for (ir::BlockId target : terminator_targets(function.blocks[b].terminator)) {
      auto found = position.find(target);
      if (found == position.end() || reached[found->second]) continue;
      reached[found->second] = true;
      pending.push_back(found->second);
    }
  };
  // The walk starts from the successors of a transfer block, not the block itself, which is marked
  // only if a path leads back to it. With 0 -> 1 -> 2 and a transfer in 1, only 2 is marked; add
  // an edge 2 -> 1 and both 1 and 2 are. The entry block plays no part here, unlike in
  // `loop_blocks`.
  for (std::size_t b = 0; b < function.blocks.size(); ++b) {
    for (const ir::Instr& instr : function.blocks[b].instrs) {
      if (is_transfer_like(instr)) {
        visit_successors(b);
        break;
      }
    }
  }
  while (!pending.empty()) {
    const std::size_t b = pending.back();
    pending.pop_back();
    visit_successors(b);
  }
  return reached;
}

// Only annotations of the `Named` form can match; the others are passed over.
bool has_named_annotation(const ir::IrFunction& function, std::string_view name) {
  for (const ir::IrAnnotation& annotation : function.annotations) {
    if (const auto* named = annotation.get_if<ir::IrAnnotation::Named>(); named && named->name == name) return true;
  }
  return false;
}

// `contains_opcode` takes a single kind, so the two transfer-like opcodes need this walk of their
// own.
bool contains_transfer_like(const ir::IrFunction& function) {
  for (const ir::IrBlock& block : function.blocks) {
    for (const ir::Instr& instr : block.instrs) {
      if (is_transfer_like(instr)) return true;
    }
  }
  return false;
}

}  // namespace

C001StateAfterTransfer::C001StateAfterTransfer() : TabledDetector(kC001) {}

std::vector<Finding> C001StateAfterTransfer::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    if (!is_action(function)) continue;
    const std::vector<bool> after_transfer = blocks_after_transfer(function);
    for (std::size_t b = 0; b < function.blocks.size(); ++b) {
      const auto& instrs = function.blocks[b].instrs;
      // A block that runs after a transfer elsewhere (or after its own, on a loop) has every
      // write after one; otherwise only the writes behind a transfer of the block itself.
      bool after = after_transfer[b];
      // For the instructions SStore, Transfer, SStore in a block not reached from a transfer, only
      // the second store is reported. If the block was already marked, `after` starts true and
      // both are.
      for (const ir::Instr& instr : instrs) {
        if (after && has_opcode(instr, ir::Opcode::SStore)) {
          findings.push_back(report("state modified after external Transfer — reentrancy risk", instr.span));
        }
        if (is_transfer_like(instr)) after = true;
      }
    }
  }
  return findings;
}

C002TransferInLoop::C002TransferInLoop() : TabledDetector(kC002) {}

std::vector<Finding> C002TransferInLoop::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // The set holds each position once, in ascending order, so a transfer in nested loops yields
    // one finding. The positions index `function.blocks` directly.
    const std::set<std::size_t> loops = loop_blocks(function);
    for (std::size_t b : loops) {
      for (const ir::Instr& instr : function.blocks[b].instrs) {
        if (is_transfer_like(instr)) {
          findings.push_back(report("Transfer inside a loop — reentrancy amplification risk", instr.span));
        }
      }
    }
  }
  return findings;
}

W003MissingNonReentrant::W003MissingNonReentrant() : TabledDetector(kW003) {}

std::vector<Finding> W003MissingNonReentrant::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // The finding spans the whole function because it concerns the action, however many transfers
    // it holds.
    if (!is_action(function) || !contains_transfer_like(function)) continue;
    if (has_named_annotation(function, "non_reentrant")) continue;
    findings.push_back(
        report(fill("action `{}` performs an external call without `@non_reentrant`", {function.name.name}),
               function.span));
  }
  return findings;
}

I004TransferInInitializer::I004TransferInInitializer() : TabledDetector(kI004) {}

std::vector<Finding> I004TransferInInitializer::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // Initializers are not actions, so C001 and W003 pass them over. C002 does not filter by kind,
    // so a transfer in an initializer's loop is reported by both detectors.
    if (function.kind != ir::FunctionKind::FieldInitializer) continue;
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        if (is_transfer_like(instr)) {
          findings.push_back(report("Transfer in field initializer executes at deployment", instr.span));
        }
      }
    }
  }
  return findings;
}

}  // namespace zerlinth::lint
