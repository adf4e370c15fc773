/*
 * Finds where block time and block number are read and where they flow. Two detectors build a map
 * from each value to its defining instruction, then ask whether an operand or branch condition
 * comes from a matching opcode, directly or through one instruction in between. The third looks
 * only for the read itself. The predicates near the top decide which opcodes count; they are
 * handed over as plain function pointers, so they cannot carry state.
 */
#include "lint/detectors/timestamp.h"

#include <algorithm>

#include "ir/opcode_table.h"
#include "lint/detectors/queries.h"
#include "lint/ir_utils.h"
#include "support/fill.h"

namespace zerlinth::lint {
namespace {

constexpr DetectorInfo kW1200{
    "W1200", "timestamp_for_randomness", LintSeverity::Warning, Category::Timestamp,
    "Block timestamp used as input to a hash or random-looking operation — biasable by miners.",
    "Use a VDF, commit-reveal scheme, or on-chain randomness beacon"};
constexpr DetectorInfo kW1201{
    "W1201", "block_number_in_branch", LintSeverity::Warning, Category::Timestamp,
    "Block number used in a conditional branch — miners can influence block production timing.",
    "Use block timestamps with a safety margin, or an oracle-verified deadline"};
constexpr DetectorInfo kI1202{
    "I1202", "timestamp_dependency", LintSeverity::Info, Category::Timestamp,
    "Action reads the block timestamp — document the acceptable manipulation window.",
    "Miners can shift the timestamp by ~15 s; ensure logic tolerates this drift"};

// W1200 and I1202 share this test, so an opcode added here affects both.
bool reads_time(const ir::Opcode& opcode) {
  return opcode.kind() == ir::Opcode::LoadNow || opcode.kind() == ir::Opcode::LoadBlockTimestamp;
}

// Block number is kept apart from time: hashing it does not trigger W1200, and branching on a
// timestamp does not trigger W1201.
bool reads_block_number(const ir::Opcode& opcode) { return opcode.kind() == ir::Opcode::LoadBlockNumber; }

// The choice rests on a flag in the opcode table, so an opcode given `kMixes` there is covered
// without a change here.
bool hashes_or_randomizes(const ir::Instr& instr) { return ir::opcode_info(instr.opcode.kind()).has(ir::kMixes); }

}  // namespace

W1200TimestampForRandomness::W1200TimestampForRandomness() : TabledDetector(kW1200) {}

std::vector<Finding> W1200TimestampForRandomness::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // The map is completed before the blocks are walked, since an operand may be defined in a
    // different block from its use.
    const ValueSources sources = value_sources(function);
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        if (!hashes_or_randomizes(instr)) continue;
        // With v1 = LoadNow and v2 computed from v1, hashing v1 or v2 is reported, but hashing a
        // v3 computed from v2 alone is not. Several timed operands still give one finding for the
        // instruction.
        const bool timed = std::any_of(instr.operands.begin(), instr.operands.end(), [&](ir::Value operand) {
          return val_or_operand_from_opcode(sources, operand, reads_time);
        });
        if (timed) {
          findings.push_back(report("block timestamp used in hash/randomness — miners can bias the result", instr.span));
        }
      }
    }
  }
  return findings;
}

W1201BlockNumberInBranch::W1201BlockNumberInBranch() : TabledDetector(kW1201) {}

std::vector<Finding> W1201BlockNumberInBranch::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    const ValueSources sources = value_sources(function);
    for (const ir::IrBlock& block : function.blocks) {
      const auto* branch = block.terminator.get_if<ir::Terminator::Branch>();
      // A condition is usually the result of a comparison, so the step to that comparison's
      // operands is what finds the block number. Terminators of other forms leave `branch` null.
      if (branch && val_or_operand_from_opcode(sources, branch->cond, reads_block_number)) {
        findings.push_back(
            report("block number used in a conditional branch — timing can be influenced by miners", block.span));
      }
    }
  }
  return findings;
}

I1202TimestampDependency::I1202TimestampDependency() : TabledDetector(kI1202) {}

std::vector<Finding> I1202TimestampDependency::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    if (!is_action(function)) continue;
    // Points into the module, which is const and outlives this call. First means first in block
    // order, which need not be the order of execution.
    const ir::Instr* first_read = nullptr;
    for (const ir::IrBlock& block : function.blocks) {
      auto it = std::find_if(block.instrs.begin(), block.instrs.end(),
                             [](const ir::Instr& instr) { return reads_time(instr.opcode); });
      if (it != block.instrs.end()) {
        first_read = &*it;
        break;
      }
    }
    if (first_read) {
      findings.push_back(report(fill("action `{}` depends on block timestamp", {function.name.name}), first_read->span));
    }
  }
  return findings;
}

}  // namespace zerlinth::lint
