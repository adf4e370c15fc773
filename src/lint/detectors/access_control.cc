/*
 * Checks the functions of an IR module for gaps in who may run them and when: state written
 * without a caller guard, branches on block values, admin functions without a delay, owner guards
 * and direct ownership writes. Each detector stands alone: its constructor hands a constant
 * descriptor to `TabledDetector`, and `analyze` walks the module and returns its own findings in
 * module order. The helpers in the anonymous namespace answer questions about guards, opcodes and
 * field names. No state is kept between calls, and the source text parameter stays unnamed because
 * the checks rest on the IR alone.
 */
#include "lint/detectors/access_control.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "lint/ascii.h"
#include "lint/detectors/queries.h"
#include "lint/ir_utils.h"
#include "support/fill.h"

namespace zerlinth::lint {
namespace {

// Descriptor entries are positional: code, name, severity, category, description, suggested fix.
// The two adjacent strings at the end join into one, so a comma slipped between them would add a
// seventh initializer.
constexpr DetectorInfo kC100{
    "C100", "no_access_guard", LintSeverity::Critical, Category::AccessControl,
    "Action modifies state but has no `only(principal)` access guard.",
    "Add `only owner`, `only deployer` or another principal guard; if the action is public on purpose, say so "
    "in a comment on the line above it: `-- @allow(C100) reason`"};
constexpr DetectorInfo kC101{
    "C101", "block_condition_as_auth", LintSeverity::Critical, Category::AccessControl,
    "Block timestamp or block number used as an authorization condition.",
    "Use a principal-based guard (`only owner`, `only deployer`) instead"};
constexpr DetectorInfo kW102{
    "W102", "admin_no_timelock", LintSeverity::Warning, Category::AccessControl,
    "Admin action has no VDF-locked timelock, allowing immediate privilege execution.",
    "Enforce a delay with a stored unlock time and a guard such as `when now >= unlock_at`"};
constexpr DetectorInfo kW103{
    "W103", "owner_zero_risk", LintSeverity::Warning, Category::AccessControl,
    "Action guarded by `only(owner)` — risk of bricking the contract if owner is zero.",
    "Check that the new owner is non-zero (`when new_owner != zero_address`) before assigning ownership"};
constexpr DetectorInfo kI104{
    "I104", "single_step_owner_transfer", LintSeverity::Info, Category::AccessControl,
    "Ownership transferred in one step with no confirmation from the new owner.",
    "Use two-step transfer: propose new owner, then accept"};

// `When` and `Given` guards test a condition; every other guard names who may call.
bool is_access_guard(const ir::IrGuard& guard) {
  // Written as an exclusion, so a guard kind added to the IR later counts as an access guard until
  // it is listed here.
  return !guard.is<ir::IrGuard::When>() && !guard.is<ir::IrGuard::Given>();
}

template <class Alternative>
bool has_guard(const ir::IrFunction& function) {
  // `any_of` over an empty list is false, so a function without guards matches no `Alternative`.
  return std::any_of(function.guards.begin(), function.guards.end(),
                     [](const ir::IrGuard& guard) { return guard.is<Alternative>(); });
}

bool reads_block_number_or_timestamp(const ir::Opcode& opcode) {
  return opcode.kind() == ir::Opcode::LoadBlockNumber || opcode.kind() == ir::Opcode::LoadBlockTimestamp;
}

// Collects ids rather than names, because a store is matched by the id its opcode carries. The
// test is a substring search after lowercasing: `PoolAdmin` becomes `pooladmin` and is included,
// and so is `co_owner`.
std::unordered_set<ir::GlobalId> ownership_fields(const ir::IrModule& module) {
  std::unordered_set<ir::GlobalId> fields;
  for (const ir::IrField& field : module.fields) {
    const std::string name = ascii_lower(field.name);
    if (name.find("owner") != std::string::npos || name.find("admin") != std::string::npos) fields.insert(field.id);
  }
  return fields;
}

}  // namespace

C100NoAccessGuard::C100NoAccessGuard() : TabledDetector(kC100) {}

std::vector<Finding> C100NoAccessGuard::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    if (!is_action(function) || !writes_storage(module, function)) continue;
    // One access guard among several is enough. An action with only `when` or `given` guards, or
    // with none at all, falls through and is reported.
    if (std::any_of(function.guards.begin(), function.guards.end(), is_access_guard)) continue;
    findings.push_back(report(fill("action `{}` modifies state with no access guard", {function.name.name}),
                              function.span));
  }
  return findings;
}

C101BlockConditionAsAuth::C101BlockConditionAsAuth() : TabledDetector(kC101) {}

std::vector<Finding> C101BlockConditionAsAuth::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // Lets a branch condition be traced back to the instruction that produced it; built once per
    // function and shared by all its blocks.
    const ValueSources sources = value_sources(function);
    for (const ir::IrBlock& block : function.blocks) {
      // Null for other terminators, so only blocks that end in a `Branch` are tested. The null
      // test must stay ahead of `branch->cond`.
      const auto* branch = block.terminator.get_if<ir::Terminator::Branch>();
      if (branch && val_or_operand_from_opcode(sources, branch->cond, reads_block_number_or_timestamp)) {
        findings.push_back(report(
            "block timestamp/number used as authorization condition — miners can manipulate block values", block.span));
      }
    }
  }
  return findings;
}

W102AdminNoTimelock::W102AdminNoTimelock() : TabledDetector(kW102) {}

std::vector<Finding> W102AdminNoTimelock::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // The guard alone selects the function; there is no `is_action` test here.
    if (!has_guard<ir::IrGuard::Admin>(function)) continue;
    // The presence of one `DelayLocked` qualifier settles the matter; the length of the delay is
    // not looked at.
    const bool timelocked = std::any_of(
        function.qualifiers.begin(), function.qualifiers.end(),
        [](const ir::IrActionQualifier& qualifier) { return qualifier.kind == ir::QualifierKind::DelayLocked; });
    if (timelocked) continue;
    findings.push_back(report(fill("admin action `{}` executes without a timelock", {function.name.name}),
                              function.span));
  }
  return findings;
}

W103OwnerZeroRisk::W103OwnerZeroRisk() : TabledDetector(kW103) {}

std::vector<Finding> W103OwnerZeroRisk::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // A function with several owner guards still gives one finding, and nothing in its body is
    // examined.
    if (!has_guard<ir::IrGuard::Owner>(function)) continue;
    findings.push_back(report(fill("action `{}` uses `only(owner)` — zero-address owner risk", {function.name.name}),
                              function.span));
  }
  return findings;
}

I104SingleStepOwnerTransfer::I104SingleStepOwnerTransfer() : TabledDetector(kI104) {}

std::vector<Finding> I104SingleStepOwnerTransfer::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  const std::unordered_set<ir::GlobalId> ownership = ownership_fields(module);
  // Without ownership fields no store can match, so the walk over all instructions is skipped.
  if (ownership.empty()) return findings;
  for (const ir::IrFunction& function : module.functions) {
    if (!is_action(function)) continue;
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        const ir::GlobalId* field = instr.opcode.global();
        // The pointer from `global()` is tested before it is dereferenced. Each matching store
        // adds its own finding: an action that stores to both `owner` and `admin` gives two.
        if (has_opcode(instr, ir::Opcode::SStore) && field && ownership.contains(*field)) {
          findings.push_back(report("ownership transferred in a single step — new owner not confirmed", instr.span));
        }
      }
    }
  }
  return findings;
}

}  // namespace zerlinth::lint
