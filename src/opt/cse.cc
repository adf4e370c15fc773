#include "opt/cse.h"

#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "opt/effects.h"
#include "opt/helpers.h"

namespace zerlinth::opt::cse {
namespace {

using ir::Opcode;

bool takes_part(const ir::Instr& instr) {
  if (!instr.result || instr.metadata.opaque) return false;
  if (ir::opcode_info(instr.opcode.kind()).has(ir::kNeverMerged)) return false;
  switch (class_of(instr)) {
    case OpClass::Pure:
    case OpClass::Guarded:
    case OpClass::Read:
    case OpClass::ReadGuarded:
      return true;
    case OpClass::Write:
    case OpClass::Call:
    case OpClass::Observable:
      return false;
  }
  return false;
}

bool reads_state(const ir::Instr& instr) {
  OpClass c = class_of(instr);
  return c == OpClass::Read || c == OpClass::ReadGuarded;
}

// The opcode and the operands in order, each read through the merges made so far; a storage
// read also carries the number of state changes seen so far in the block, so reads on either
// side of one differ. Two keys are equal exactly when the opcodes' debug forms, the operands
// and those numbers are: an opcode without a payload is its number (its debug form is its
// name), one with a payload its debug form, and numbers are written as four raw bytes, so a
// short key needs no allocation.
std::string key_of(const ir::Instr& instr, const Replacements& merged, std::uint32_t state_changes) {
  auto append_number = [](std::string& key, std::uint32_t n) {
    for (int shift = 0; shift < 32; shift += 8) key += static_cast<char>(n >> shift);
  };
  std::string key;
  if (!instr.opcode.has_payload()) {
    key += '\0';
    key += static_cast<char>(instr.opcode.kind());
  } else {
    const std::string debug = instr.opcode.debug();
    key += '\1';
    append_number(key, static_cast<std::uint32_t>(debug.size()));
    key += debug;
  }
  for (ir::Value operand : instr.operands) append_number(key, canonical(merged, operand).index);
  if (reads_state(instr)) {
    key += '@';
    append_number(key, state_changes);
  }
  return key;
}

// Two instructions of equal key compute the same only when they also promise the same kind
// of result and stand for the same standard-library call.
bool same_result(const ir::IrFunction& function, const ir::Instr& earlier, const ir::Instr& later) {
  if (earlier.metadata.stdlib_call != later.metadata.stdlib_call) return false;
  if (function.type_of(*earlier.result) != function.type_of(*later.result)) return false;
  auto a = function.value_domains.find(*earlier.result);
  auto b = function.value_domains.find(*later.result);
  const bool a_known = a != function.value_domains.end();
  const bool b_known = b != function.value_domains.end();
  return a_known == b_known && (!a_known || a->second == b->second);
}

}  // namespace

bool run_function(ir::IrFunction& function) {
  // Every merge is entered as it is found and later operands are read through it, so an
  // expression whose operands were merged is itself merged in the same walk, at any depth.
  // Blocks are walked definitions first (reverse postorder), so a merge in one block is known
  // where its value is used in the blocks after it. Merged results map to results that are
  // never merged themselves, so the one-step rewrite at the end reaches the final value.
  Replacements replacements;
  std::unordered_map<std::string, std::vector<const ir::Instr*>> seen;
  for (std::size_t position : block_order(function)) {
    const ir::IrBlock& block = function.blocks[position];
    seen.clear();
    std::uint32_t state_changes = 0;
    for (const ir::Instr& instr : block.instrs) {
      const Opcode::Kind kind = instr.opcode.kind();
      if (kind == Opcode::MStore) {
        // A raw memory write may overwrite the word of any earlier result.
        seen.clear();
        continue;
      }
      if (may_change_state(instr)) ++state_changes;
      if (!takes_part(instr)) continue;
      std::vector<const ir::Instr*>& candidates = seen[key_of(instr, replacements, state_changes)];
      bool merged = false;
      for (const ir::Instr* earlier : candidates) {
        if (same_result(function, *earlier, instr)) {
          replacements.emplace(*instr.result, *earlier->result);
          merged = true;
          break;
        }
      }
      if (!merged) candidates.push_back(&instr);
    }
  }
  return apply_replacements(function, replacements);
}

}  // namespace zerlinth::opt::cse
