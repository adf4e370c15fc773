#include "lint/detectors/pq.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "lint/detectors/queries.h"
#include "support/fill.h"

namespace zerlinth::lint {
namespace {

constexpr DetectorInfo kC700{
    "C700", "pq_verify_without_nonce", LintSeverity::Critical, Category::PostQuantum,
    "PQ signature verification without a nullifier MapHas/MapSet bracket keyed by the signature, public key, or "
    "message hash.",
    "Bracket PQ verifies with a nullifier map: `when !used[sig]` before the verify, `used[sig] = true` after."};

bool is_pq_verify(const ir::Instr& instr) {
  return has_opcode(instr, ir::Opcode::PqVerifyDilithium) || has_opcode(instr, ir::Opcode::PqHybridVerify);
}

// An instruction's place in list order: block position, then instruction position.
struct Place {
  std::size_t block = 0;
  std::size_t instr = 0;
  friend auto operator<=>(const Place&, const Place&) = default;
};

// A `MapHas` or `MapSet` with its place and its key (the second operand).
struct KeyedAccess {
  Place place;
  ir::Value key;
};

// The facts of one function the check needs for each of its verifies.
struct FunctionFacts {
  // The results of the instructions that read each value.
  std::unordered_map<ir::Value, std::vector<ir::Value>> derived;
  std::vector<KeyedAccess> membership_tests;
  std::vector<KeyedAccess> map_writes;
  std::vector<Place> verifies;
};

FunctionFacts gather(const ir::IrFunction& function) {
  FunctionFacts facts;
  for (std::size_t b = 0; b < function.blocks.size(); ++b) {
    const auto& instrs = function.blocks[b].instrs;
    for (std::size_t i = 0; i < instrs.size(); ++i) {
      const ir::Instr& instr = instrs[i];
      if (instr.operands.size() >= 2) {
        if (has_opcode(instr, ir::Opcode::MapHas)) facts.membership_tests.push_back({{b, i}, instr.operands[1]});
        if (has_opcode(instr, ir::Opcode::MapSet)) facts.map_writes.push_back({{b, i}, instr.operands[1]});
      }
      if (is_pq_verify(instr)) facts.verifies.push_back({b, i});
    }
  }
  // Most functions verify nothing; only those that do need the uses of every value.
  if (facts.verifies.empty()) return facts;
  for (const ir::IrBlock& block : function.blocks) {
    for (const ir::Instr& instr : block.instrs) {
      if (!instr.result) continue;
      for (ir::Value operand : instr.operands) facts.derived[operand].push_back(*instr.result);
    }
  }
  return facts;
}

// The operands of a verify and every instruction result computed from them, however many
// steps away. Each value is expanded once, so the closure costs one pass over the uses.
std::unordered_set<ir::Value> derived_closure(const FunctionFacts& facts, const std::vector<ir::Value>& operands) {
  std::unordered_set<ir::Value> closure(operands.begin(), operands.end());
  std::vector<ir::Value> pending(closure.begin(), closure.end());
  while (!pending.empty()) {
    const ir::Value value = pending.back();
    pending.pop_back();
    auto uses = facts.derived.find(value);
    if (uses == facts.derived.end()) continue;
    for (ir::Value result : uses->second) {
      if (closure.insert(result).second) pending.push_back(result);
    }
  }
  return closure;
}

std::string missing_bracket(bool guarded_before, bool recorded_after) {
  if (!guarded_before && !recorded_after) {
    return "no nullifier `MapHas` precedes the verify and no `MapSet` keyed on the signature follows it";
  }
  if (guarded_before) return "no `MapSet` keyed on the signature/key/hash follows a successful verify";
  return "no nullifier `MapHas` precedes the verify";
}

}  // namespace

C700PqVerifyWithoutNonce::C700PqVerifyWithoutNonce() : TabledDetector(kC700) {}

std::vector<Finding> C700PqVerifyWithoutNonce::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    const FunctionFacts facts = gather(function);
    for (const Place& place : facts.verifies) {
      const ir::Instr& verify = function.blocks[place.block].instrs[place.instr];
      const std::unordered_set<ir::Value> closure = derived_closure(facts, verify.operands);
      bool guarded_before = false;
      for (const KeyedAccess& test : facts.membership_tests) {
        if (test.place < place && closure.contains(test.key)) guarded_before = true;
      }
      bool recorded_after = false;
      for (const KeyedAccess& write : facts.map_writes) {
        if (place < write.place && closure.contains(write.key)) recorded_after = true;
      }
      if (guarded_before && recorded_after) continue;
      findings.push_back(report(fill("PQ verify without nullifier protection: {} — replayable signature",
                                     {missing_bracket(guarded_before, recorded_after)}),
                                verify.span));
    }
  }
  return findings;
}

}  // namespace zerlinth::lint
