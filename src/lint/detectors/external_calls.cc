/*
 * Reports `Transfer` instructions by their recipient, by their place in a loop, and by what else
 * the function contains. The five detectors share no state; four visit transfers through
 * `for_each_transfer`, while the loop check walks only the blocks that `loop_blocks` names.
 * Findings carry the span of the transfer itself, so a function with three offending transfers
 * gives three. The tests for `Assert` and `Emit` cover the whole function and pay no heed to
 * order, so a single such instruction silences the check for all its transfers.
 */
#include "lint/detectors/external_calls.h"

#include <optional>
#include <unordered_set>

#include "lint/detectors/queries.h"
#include "lint/ir_utils.h"
#include "support/fill.h"

namespace zerlinth::lint {
namespace {

constexpr DetectorInfo kC300{
    "C300", "transfer_to_zero_address", LintSeverity::Critical, Category::ExternalCalls,
    "Transfer destination is the zero address — funds will be permanently burned.",
    "Validate that the recipient address is non-zero"};
constexpr DetectorInfo kC301{
    "C301", "unchecked_transfer_param", LintSeverity::Critical, Category::ExternalCalls,
    "Transfer destination comes directly from a caller-supplied parameter with no Assert.",
    "Check the recipient before transferring, e.g. with a guard `when recipient != zero_address`"};
constexpr DetectorInfo kW302{
    "W302", "transfer_in_loop_ext", LintSeverity::Warning, Category::ExternalCalls,
    "Transfer inside a loop may fail mid-batch, leaving state inconsistent.",
    "Use pull-over-push or accumulate transfers outside the loop"};
constexpr DetectorInfo kW303{
    "W303", "no_ensure_before_transfer", LintSeverity::Warning, Category::ExternalCalls,
    "Function performs a Transfer with no preceding `ensure`/`assert` check.",
    "Validate state before transferring with a `when` or `given` guard, or an `if` that ends in `revert_with`"};
constexpr DetectorInfo kI304{
    "I304", "transfer_with_no_logging", LintSeverity::Info, Category::ExternalCalls,
    "Transfer is performed without emitting an event — transfers become untrackable off-chain.",
    "Emit a Transfer event to enable off-chain tracking"};

// The one definition of a transfer for this group; an opcode added for another way of moving funds
// would have to be listed here to be seen.
bool is_transfer(const ir::Instr& instr) { return has_opcode(instr, ir::Opcode::Transfer); }

// Calls `visit` on every `Transfer` of `function`, in block and instruction order.
template <class Visit>
void for_each_transfer(const ir::IrFunction& function, Visit visit) {
  for (const ir::IrBlock& block : function.blocks) {
    for (const ir::Instr& instr : block.instrs) {
      if (is_transfer(instr)) visit(instr);
    }
  }
}

}  // namespace

C300TransferToZeroAddress::C300TransferToZeroAddress() : TabledDetector(kC300) {}

std::vector<Finding> C300TransferToZeroAddress::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // Spares functions without transfers the cost of building the value map.
    if (!contains_opcode(function, ir::Opcode::Transfer)) continue;
    const ValueSources sources = value_sources(function);
    for_each_transfer(function, [&](const ir::Instr& instr) {
      const std::optional<ir::Value> recipient = transfer_recipient(instr);
      // Leaves only this call of the lambda; the walk goes on with the next transfer.
      if (!recipient) return;
      auto source = sources.find(*recipient);
      // The recipient must be the direct result of `LoadZeroAddress`. A recipient with no entry in
      // the map is left alone, and the end test guards the dereference.
      if (source != sources.end() && has_opcode(*source->second, ir::Opcode::LoadZeroAddress)) {
        findings.push_back(report("Transfer destination is the zero address — funds will be burned", instr.span));
      }
    });
  }
  return findings;
}

C301UncheckedTransferParam::C301UncheckedTransferParam() : TabledDetector(kC301) {}

std::vector<Finding> C301UncheckedTransferParam::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // With no parameters nothing can match, so such functions are skipped along with those that
    // contain an `Assert`.
    if (function.params.empty() || contains_opcode(function, ir::Opcode::Assert)) continue;
    // Holds the IR values of the parameters, not their names. A recipient matches only if it is
    // the parameter value itself; a result computed from a parameter is a different value.
    std::unordered_set<ir::Value> params;
    for (const ir::IrParam& param : function.params) params.insert(param.value);
    for_each_transfer(function, [&](const ir::Instr& instr) {
      const std::optional<ir::Value> recipient = transfer_recipient(instr);
      if (recipient && params.contains(*recipient)) findings.push_back(report("Transfer to an unvalidated caller-supplied address", instr.span));
    });
  }
  return findings;
}

W302TransferInLoopExt::W302TransferInLoopExt() : TabledDetector(kW302) {}

std::vector<Finding> W302TransferInLoopExt::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // `b` is an index into `function.blocks`, so the result is valid only for the function it was
    // computed from. A function without loops yields no blocks and no findings.
    for (std::size_t b : loop_blocks(function)) {
      for (const ir::Instr& instr : function.blocks[b].instrs) {
        if (is_transfer(instr)) findings.push_back(report("Transfer inside a loop — partial failure risk", instr.span));
      }
    }
  }
  return findings;
}

W303NoEnsureBeforeTransfer::W303NoEnsureBeforeTransfer() : TabledDetector(kW303) {}

std::vector<Finding> W303NoEnsureBeforeTransfer::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // A transfer reported by C301 also meets this condition, so when both detectors run, the same
    // span can appear under both codes.
    if (contains_opcode(function, ir::Opcode::Assert)) continue;
    for_each_transfer(function, [&](const ir::Instr& instr) {
      findings.push_back(
          report(fill("function `{}` transfers funds without a preceding assertion", {function.name.name}), instr.span));
    });
  }
  return findings;
}

I304TransferWithNoLogging::I304TransferWithNoLogging() : TabledDetector(kI304) {}

std::vector<Finding> I304TransferWithNoLogging::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // Which event is emitted does not matter: one `Emit` of any kind exempts the function.
    if (contains_opcode(function, ir::Opcode::Emit)) continue;
    for_each_transfer(function, [&](const ir::Instr& instr) {
      findings.push_back(
          report(fill("function `{}` transfers funds without emitting an event", {function.name.name}), instr.span));
    });
  }
  return findings;
}

}  // namespace zerlinth::lint
