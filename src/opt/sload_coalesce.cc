#include "opt/sload_coalesce.h"

#include <unordered_map>

#include "opt/effects.h"
#include "opt/helpers.h"

namespace zerlinth::opt::sload_coalesce {

bool run_function(ir::IrFunction& function) {
  Replacements replacements;
  std::unordered_map<ir::GlobalId, ir::Value> loaded;
  for (const ir::IrBlock& block : function.blocks) {
    loaded.clear();
    for (const ir::Instr& instr : block.instrs) {
      const ir::Opcode::Kind kind = instr.opcode.kind();
      if (kind == ir::Opcode::SLoad) {
        const ir::GlobalId* field = instr.opcode.global();
        if (!field || !instr.result || instr.metadata.opaque) continue;
        auto [entry, inserted] = loaded.try_emplace(*field, *instr.result);
        if (!inserted) replacements.emplace(*instr.result, entry->second);
      } else if (kind == ir::Opcode::SStore) {
        if (const ir::GlobalId* field = instr.opcode.global()) loaded.erase(*field);
      } else if (may_change_state(instr)) {
        // A call can re-enter the contract and a struct, list or map write can reach any
        // slot, so no loaded field is known to hold any more.
        loaded.clear();
      }
    }
  }
  return apply_replacements(function, replacements);
}

}  // namespace zerlinth::opt::sload_coalesce
