#include "lint/detectors/reentrancy.h"

#include <optional>
#include <set>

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

// Where the first transfer-like instruction of a function is: block position, then
// instruction position.
struct Position {
  std::size_t block = 0;
  std::size_t instr = 0;
};

std::optional<Position> first_transfer_like(const ir::IrFunction& function) {
  for (std::size_t b = 0; b < function.blocks.size(); ++b) {
    const auto& instrs = function.blocks[b].instrs;
    for (std::size_t i = 0; i < instrs.size(); ++i) {
      if (is_transfer_like(instrs[i])) return Position{b, i};
    }
  }
  return std::nullopt;
}

bool has_named_annotation(const ir::IrFunction& function, std::string_view name) {
  for (const ir::IrAnnotation& annotation : function.annotations) {
    if (const auto* named = annotation.get_if<ir::IrAnnotation::Named>(); named && named->name == name) return true;
  }
  return false;
}

bool contains_transfer_like(const ir::IrFunction& function) { return first_transfer_like(function).has_value(); }

}  // namespace

C001StateAfterTransfer::C001StateAfterTransfer() : TabledDetector(kC001) {}

std::vector<Finding> C001StateAfterTransfer::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    if (!is_action(function)) continue;
    const std::optional<Position> transfer = first_transfer_like(function);
    if (!transfer) continue;
    for (std::size_t b = transfer->block; b < function.blocks.size(); ++b) {
      const auto& instrs = function.blocks[b].instrs;
      const std::size_t first = b == transfer->block ? transfer->instr + 1 : 0;
      for (std::size_t i = first; i < instrs.size(); ++i) {
        if (has_opcode(instrs[i], ir::Opcode::SStore)) {
          findings.push_back(report("state modified after external Transfer — reentrancy risk", instrs[i].span));
        }
      }
    }
  }
  return findings;
}

C002TransferInLoop::C002TransferInLoop() : TabledDetector(kC002) {}

std::vector<Finding> C002TransferInLoop::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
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
