/*
 * Walks each block once and maps a repeated trivial encryption of a constant to the first matching
 * one. Candidates are forgotten at each block start, while the replacements collect over the whole
 * function and are applied together at the end. A result that was merged never becomes a
 * candidate, so no replacement leads to another and one rewriting step is enough.
 */
#include "opt/fhe_fold.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "opt/helpers.h"

namespace zerlinth::opt::fhe_fold {
namespace {

std::optional<types::PrivacyDomain> domain_of(const ir::IrFunction& function, ir::Value value) {
  auto found = function.value_domains.find(value);
  if (found == function.value_domains.end()) return std::nullopt;
  return found->second;
}

std::optional<types::Ty> type_of(const ir::IrFunction& function, ir::Value value) {
  auto found = function.value_types.find(value);
  if (found == function.value_types.end()) return std::nullopt;
  return found->second;
}

}  // namespace

bool run_function(ir::IrFunction& function) {
  Replacements replacements;
  // Keyed by the constant's debug form; the candidates are told apart by type and domain.
  std::unordered_map<std::string, std::vector<ir::Value>> encrypted;
  for (const ir::IrBlock& block : function.blocks) {
    encrypted.clear();
    for (const ir::Instr& instr : block.instrs) {
      if (instr.opcode.kind() == ir::Opcode::MStore) {
        // A raw memory write may overwrite the word an earlier result lives in.
        encrypted.clear();
        continue;
      }
      if (instr.opcode.kind() != ir::Opcode::FheEncryptTrivial || !instr.result || instr.metadata.opaque ||
          instr.operands.empty()) {
        continue;
      }
      const ir::IrConstant* plain = constant_of(function, instr.operands[0]);
      if (!plain) continue;
      const ir::Value result = *instr.result;
      std::vector<ir::Value>& candidates = encrypted[plain->debug()];
      bool merged = false;
      for (ir::Value earlier : candidates) {
        // Two missing records also compare equal.
        if (type_of(function, earlier) == type_of(function, result) &&
            domain_of(function, earlier) == domain_of(function, result)) {
          replacements.emplace(result, earlier);
          merged = true;
          break;
        }
      }
      // With one constant encrypted under types A, A and B in turn, the second maps to the first
      // and the third becomes a new candidate in the same list.
      if (!merged) candidates.push_back(result);
    }
  }
  return apply_replacements(function, replacements);
}

}  // namespace zerlinth::opt::fhe_fold
