/*
 * Finds actions that require a phase field to equal one constant and then store a constant that is
 * no larger. The detector first collects the phase fields of the module, then for each action
 * gathers which instruction defines each value and which values are integer constants. From those
 * facts `required_phases` derives the K that the guards demand of each field, and `analyze`
 * compares every constant store to the same field with that K. Each stage returns early or skips
 * the function when it has nothing to offer the next.
 */
#include "lint/detectors/amnesia.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "lint/ascii.h"
#include "lint/detectors/queries.h"
#include "lint/ir_utils.h"
#include "support/fill.h"
#include "support/u128.h"

namespace zerlinth::lint {
namespace {

constexpr DetectorInfo kC801{
    "C801", "ceremony_phase_backward_transition", LintSeverity::Critical, Category::Amnesia,
    "Ceremony action gated by `when phase == K` writes `phase = N` with N <= K — phase regression breaks the "
    "ceremony state machine.",
    "Phase transitions must be monotonically increasing. Re-order the state machine so each action advances "
    "`phase` to a strictly larger value than its guard requires."};

std::unordered_set<ir::GlobalId> phase_fields(const ir::IrModule& module) {
  std::unordered_set<ir::GlobalId> fields;
  for (const ir::IrField& field : module.fields) {
    if (ascii_lower(field.name).find("phase") != std::string::npos) fields.insert(field.id);
  }
  return fields;
}

// What a function knows about its values: the instruction defining each, and the integer
// constants.
struct ValueFacts {
  ValueSources definitions;
  std::unordered_map<ir::Value, u128> integers;

  // An empty result means "not a known integer constant", which has to stay distinct from a
  // constant zero, since `phase = 0` is a store the detector must compare.
  std::optional<u128> integer(ir::Value value) const {
    auto it = integers.find(value);
    if (it == integers.end()) return std::nullopt;
    return it->second;
  }
};

ValueFacts value_facts(const ir::IrFunction& function) {
  ValueFacts facts{value_sources(function), {}};
  for (const auto& [value, info] : function.values) {
    // Two filters in turn: the value must be a constant, and the constant must be an integer.
    // Other values get no entry, so `integer` returns nothing for them.
    const auto* constant = info.get_if<ir::ValueInfo::Const>();
    if (!constant) continue;
    if (const auto* integer = constant->constant->get_if<ir::IrConstant::Integer>()) {
      facts.integers.try_emplace(value, integer->value);
    }
  }
  return facts;
}

// The phase field `value` was loaded from, if it was.
std::optional<ir::GlobalId> loaded_phase_field(const ValueFacts& facts, const std::unordered_set<ir::GlobalId>& phases,
                                               ir::Value value) {
  auto defined = facts.definitions.find(value);
  // Only a value that is itself the result of an `SLoad` qualifies; one computed from a loaded
  // phase does not. The end test must come first, as the iterator is dereferenced right after it.
  if (defined == facts.definitions.end() || !has_opcode(*defined->second, ir::Opcode::SLoad)) return std::nullopt;
  const ir::GlobalId* field = defined->second->opcode.global();
  if (!field || !phases.contains(*field)) return std::nullopt;
  return *field;
}

// The phase each phase field must hold for the action to run, from its `when phase == K`
// guards; with several guards on one field the largest K counts.
std::unordered_map<ir::GlobalId, u128> required_phases(const ir::IrFunction& function, const ValueFacts& facts,
                                                       const std::unordered_set<ir::GlobalId>& phases) {
  std::unordered_map<ir::GlobalId, u128> required;
  for (const ir::IrGuard& guard : function.guards) {
    const auto* when = guard.get_if<ir::IrGuard::When>();
    if (!when) continue;
    auto defined = facts.definitions.find(when->cond);
    if (defined == facts.definitions.end()) continue;
    const ir::Instr& test = *defined->second;
    // Only equality pins a field to one phase, so a guard such as `when phase >= 2` adds no
    // requirement. The size test protects the two operand reads below.
    if (!has_opcode(test, ir::Opcode::Eq) || test.operands.size() != 2) continue;
    // Tries both operand orders, so `when phase == 2` and `when 2 == phase` give the same
    // requirement.
    const ir::Value orders[2][2] = {{test.operands[0], test.operands[1]}, {test.operands[1], test.operands[0]}};
    for (const auto& [loaded, constant] : orders) {
      const std::optional<ir::GlobalId> field = loaded_phase_field(facts, phases, loaded);
      const std::optional<u128> k = facts.integer(constant);
      if (!field || !k) continue;
      // `try_emplace` leaves an existing entry alone, so the next line raises it when needed:
      // guards for 1 and then 2 on one field end with K = 2, as do 2 and then 1.
      auto [it, inserted] = required.try_emplace(*field, *k);
      if (!inserted && *k > it->second) it->second = *k;
      break;
    }
  }
  return required;
}

}  // namespace

C801CeremonyPhaseBackwardTransition::C801CeremonyPhaseBackwardTransition() : TabledDetector(kC801) {}

std::vector<Finding> C801CeremonyPhaseBackwardTransition::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  const std::unordered_set<ir::GlobalId> phases = phase_fields(module);
  if (phases.empty()) return findings;
  for (const ir::IrFunction& function : module.functions) {
    if (!is_action(function)) continue;
    const ValueFacts facts = value_facts(function);
    const std::unordered_map<ir::GlobalId, u128> required = required_phases(function, facts, phases);
    // No guard fixes a phase to a constant, so there is no K to compare the stores with.
    if (required.empty()) continue;
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        const ir::GlobalId* field = instr.opcode.global();
        // Both `*field` and `operands[0]`, the stored value, are read below, so these tests must
        // come first.
        if (!has_opcode(instr, ir::Opcode::SStore) || !field || instr.operands.empty()) continue;
        auto k = required.find(*field);
        const std::optional<u128> n = facts.integer(instr.operands[0]);
        // With K = 2, a store of 1 or 2 is reported and a store of 3 passes. A store to a field
        // without a requirement, or of a value that is not an integer constant, is skipped; the
        // order of the tests keeps `k` and `n` from being dereferenced when absent.
        if (k == required.end() || !n || *n > k->second) continue;
        findings.push_back(report(fill("ceremony phase regression: action expects `phase == {}` then writes `phase = {}` "
                                       "(must be strictly greater)",
                                       {u128_to_string(k->second), u128_to_string(*n)}),
                                  instr.span));
      }
    }
  }
  return findings;
}

}  // namespace zerlinth::lint
