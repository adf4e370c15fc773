#include "evm/generator.h"

#include "evm/diag.h"
#include "evm/storage.h"

namespace zerlinth::evm {
namespace {

using K = ir::Opcode::Kind;

// The writes that stand for the container they were given: storing their result back into
// the field stores nothing more, since they wrote the container's own slots.
bool writes_in_place(const ir::Instr* def) {
  if (def == nullptr) return false;
  switch (def->opcode.kind()) {
    case K::MapSet:
    case K::MapDelete:
    case K::ListSet:
    case K::ListAppend:
    case K::StructSet: return true;
    default: return false;
  }
}

}  // namespace

std::optional<ir::GlobalId> Codegen::field_of(const ir::Instr& instr) {
  const ir::StorageRoot* root = instr.opcode.root();
  return root != nullptr ? root->field : std::nullopt;
}

void Codegen::emit_storage_instr(Assembler& a, const ir::Instr& instr) {
  const ir::Opcode::Kind kind = instr.opcode.kind();
  if (kind != K::SLoad && kind != K::SStore) return emit_aggregate_instr(a, instr);
  const ir::IrField* field = slots_.field_of(*instr.opcode.global());
  const types::Ty ty = field != nullptr ? field->ty : types::Ty::unknown();
  const std::uint32_t slot = slots_.slot_of(*instr.opcode.global());
  if (kind == K::SLoad) {
    a.push_u32(slot);
    // A struct, list or map field is a reference to its slot; its members are read from there.
    if (!is_aggregate(ty)) emit_sload_value(a, ty, 0);
    return mstore_result(a, instr);
  }
  const ir::Value value = instr.operands[0];
  if (is_aggregate(ty)) {
    if (writes_in_place(definition(value))) return;
    if (!whole_value_fits(ty)) return refuse_aggregate(a, instr, "a write of a struct with this many members");
    if (is_storage_ref(value) || contains_map(ty, 0)) return refuse_aggregate(a, instr, "a whole value holding a map");
  }
  load_operand(a, value);
  a.push_u32(slot);
  emit_sstore_value(a, ty, 0);
}

}  // namespace zerlinth::evm
