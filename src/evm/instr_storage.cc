#include "evm/generator.h"

#include "evm/diag.h"
#include "evm/storage.h"

namespace zerlinth::evm {
namespace {

using K = ir::Opcode::Kind;

// The element type of a list type, or null.
const types::Ty* element_of(const types::Ty& ty) {
  const auto* list = std::get_if<types::Ty::List>(&ty.node());
  return list != nullptr ? &list->element : nullptr;
}

bool is_record(const types::Ty& ty) { return ty.is<types::Ty::Struct>() || ty.is<types::Ty::Credential>(); }

}  // namespace

std::optional<ir::GlobalId> Codegen::field_of(const ir::Instr& instr) {
  const ir::StorageRoot* root = instr.opcode.root();
  return root != nullptr ? root->field : std::nullopt;
}

bool Codegen::emit_storage_base(Assembler& a, const ir::Instr& instr) {
  std::optional<ir::GlobalId> root = field_of(instr);
  if (!root) {
    if (!is_nested_map_entry(instr.operands[0])) {
      diagnostics.push_back(diag::untraceable_storage(instr.span, instr.opcode.stable_name()));
    }
    a.push_label(revert_);
    a.op(JUMP);
    return false;
  }
  a.push_u32(slots_.slot_of(*root));
  return true;
}

bool Codegen::is_nested_map_entry(ir::Value value) const {
  const ir::Instr* def = definition(value);
  if (def == nullptr || def->opcode.kind() != K::MapGet) return false;
  std::optional<ir::GlobalId> root = field_of(*def);
  if (!root || root->index >= module_.fields.size()) return false;
  const auto* map = std::get_if<types::Ty::Map>(&module_.fields[root->index].ty.node());
  return map != nullptr && map->value.is<types::Ty::Map>();
}

bool Codegen::emit_map_slot(Assembler& a, const ir::Instr& instr) {
  if (!field_of(instr)) return emit_storage_base(a, instr);
  // The Solidity mapping layout: the entry lives at Keccak-256(key ‖ slot), a text or
  // byte-string key as its bytes.
  if (holds_bytes(instr.operands[1])) {
    hold_constants(a, {instr.operands[1]});
    load_operand(a, instr.operands[1]);
    emit_storage_base(a, instr);
    emit_bytes_key_slot(a);
    release_constants({instr.operands[1]});
    return true;
  }
  load_operand(a, instr.operands[1]);
  a.push0();
  a.op(MSTORE);
  emit_storage_base(a, instr);
  a.push_bytes({0x20});
  a.op(MSTORE);
  a.push_bytes({0x40});
  a.push0();
  a.op(KECCAK256);
  return true;
}

// The record of a struct or credential type, found through the type it was declared with.
static const ir::IrStruct* record_of(const ir::IrModule& module, const types::Ty& ty) {
  for (const ir::IrStruct& record : module.structs) {
    if (record.ty == ty) return &record;
  }
  return nullptr;
}

std::optional<std::uint32_t> Codegen::list_elem_stride(const ir::Instr& instr) const {
  std::optional<ir::GlobalId> root = field_of(instr);
  if (!root || root->index >= module_.fields.size()) return std::nullopt;
  const types::Ty* element = element_of(module_.fields[root->index].ty);
  if (element == nullptr) return std::nullopt;
  if (!is_record(*element)) return 1;
  const ir::IrStruct* record = record_of(module_, *element);
  if (record == nullptr) return std::nullopt;
  return record->fields.size() > 1 ? static_cast<std::uint32_t>(record->fields.size()) : 1;
}

bool Codegen::emit_list_elem_addr(Assembler& a, const ir::Instr& instr, std::uint32_t stride) {
  // The Solidity dynamic-array layout: element i at Keccak-256(slot) + i·stride.
  if (!emit_storage_base(a, instr)) return false;
  a.push0();
  a.op(MSTORE);
  a.push_bytes({0x20});
  a.push0();
  a.op(KECCAK256);
  load_operand(a, instr.operands[1]);
  if (stride > 1) {
    a.push_u32(stride);
    a.op(MUL);
  }
  a.op(ADD);
  return true;
}

void Codegen::emit_bounds_check(Assembler& a, const ir::Instr& instr) {
  // The list's value is its length (the word in its own slot): revert unless index < length.
  load_operand(a, instr.operands[0]);
  load_operand(a, instr.operands[1]);
  a.op(LT);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
}

bool Codegen::stores_bytes(const ir::Instr& instr) const {
  std::optional<ir::GlobalId> root = field_of(instr);
  if (!root || root->index >= module_.fields.size()) return false;
  const types::Ty& ty = module_.fields[root->index].ty;
  if (const auto* map = std::get_if<types::Ty::Map>(&ty.node())) return is_byte_string_type(map->value);
  if (const types::Ty* element = element_of(ty)) return is_byte_string_type(*element);
  return false;
}

void Codegen::emit_storage_instr(Assembler& a, const ir::Instr& instr) {
  const ir::Opcode::Kind kind = instr.opcode.kind();
  const ir::IrField* field = kind == K::SLoad || kind == K::SStore ? slots_.field_of(*instr.opcode.global()) : nullptr;
  const bool field_bytes = field != nullptr && is_byte_string_type(field->ty);
  switch (kind) {
    case K::SLoad:
      a.push_u32(slots_.slot_of(*instr.opcode.global()));
      if (field_bytes) {
        emit_sload_bytes(a);
        return mstore_result(a, instr);
      }
      a.op(SLOAD);
      return mstore_result(a, instr);
    case K::SStore:
      load_operand(a, instr.operands[0]);
      a.push_u32(slots_.slot_of(*instr.opcode.global()));
      if (field_bytes) return emit_sstore_bytes(a);
      a.op(SSTORE);
      return;
    case K::MapGet:
      if (!emit_map_slot(a, instr)) return;
      if (stores_bytes(instr)) {
        emit_sload_bytes(a);
        return mstore_result(a, instr);
      }
      a.op(SLOAD);
      return mstore_result(a, instr);
    case K::MapSet:
      if (!field_of(instr)) {
        emit_storage_base(a, instr);
        return;
      }
      load_operand(a, instr.operands[2]);
      emit_map_slot(a, instr);
      if (stores_bytes(instr)) return emit_sstore_bytes(a);
      a.op(SSTORE);
      return;
    case K::MapDelete:
      if (!field_of(instr)) {
        emit_storage_base(a, instr);
        return;
      }
      // A deleted text is the empty one, its data slots cleared.
      if (stores_bytes(instr)) {
        materialize_bytes(a, {});
        emit_map_slot(a, instr);
        return emit_sstore_bytes(a);
      }
      a.push0();
      emit_map_slot(a, instr);
      a.op(SSTORE);
      return;
    case K::ListLength:
      load_operand(a, instr.operands[0]);
      return mstore_result(a, instr);
    case K::ListAppend: return emit_list_append(a, instr);
    case K::ListGet:
    case K::ListSet: {
      std::optional<std::uint32_t> stride = list_elem_stride(instr);
      if (!stride) return refuse(a, instr);
      std::optional<ir::GlobalId> root = field_of(instr);
      const bool of_records = is_record(*element_of(module_.fields[root->index].ty));
      // A struct element is not one word: it is written field by field through its address.
      if (kind == K::ListSet && of_records) return refuse(a, instr);
      emit_bounds_check(a, instr);
      if (kind == K::ListSet) load_operand(a, instr.operands[2]);
      emit_list_elem_addr(a, instr, *stride);
      if (stores_bytes(instr)) {
        if (kind == K::ListSet) return emit_sstore_bytes(a);
        emit_sload_bytes(a);
        return mstore_result(a, instr);
      }
      if (kind == K::ListSet) {
        a.op(SSTORE);
        return;
      }
      // An element of a struct list is its address, whatever the stride: StructGet and
      // StructSet read and write its fields from there.
      if (!of_records) a.op(SLOAD);
      return mstore_result(a, instr);
    }
    default: return emit_struct_access(a, instr);
  }
}

void Codegen::emit_list_append(Assembler& a, const ir::Instr& instr) {
  const ir::Value list = instr.operands[0];
  const ir::Value element = instr.operands[1];
  std::optional<std::uint32_t> stride = list_elem_stride(instr);
  if (!stride) return refuse(a, instr);
  std::optional<ir::GlobalId> root = field_of(instr);
  const bool of_records = is_record(*element_of(module_.fields[root->index].ty));
  const ir::Instr* built = definition(element);
  const bool from_struct_new = built != nullptr && built->opcode.kind() == K::StructNew;
  // A struct is appended field by field; a word element either as itself or as the single
  // operand of the record an `append` statement builds.
  const bool fits = from_struct_new ? built->operands.size() <= *stride && (of_records || built->operands.size() == 1)
                                    : !of_records;
  if (!fits) return refuse(a, instr);
  auto base_address = [&] {
    emit_storage_base(a, instr);
    a.push0();
    a.op(MSTORE);
    a.push_bytes({0x20});
    a.push0();
    a.op(KECCAK256);
  };
  if (from_struct_new && of_records && any_byte_string(built->operands)) {
    diagnostics.push_back(diag::byte_string_unsupported(instr.span, "a struct member holding a text or byte string"));
    a.push_label(revert_);
    a.op(JUMP);
    return;
  }
  if (from_struct_new) {
    for (std::size_t j = 0; j < built->operands.size(); ++j) {
      load_operand(a, built->operands[j]);
      base_address();
      load_operand(a, list);
      a.push_u32(*stride);
      a.op(MUL);
      a.op(ADD);
      if (j > 0) {
        a.push_u32(static_cast<std::uint32_t>(j));
        a.op(ADD);
      }
      if (stores_bytes(instr)) {
        emit_sstore_bytes(a);
      } else {
        a.op(SSTORE);
      }
    }
  } else {
    load_operand(a, element);
    base_address();
    load_operand(a, list);
    a.op(ADD);
    if (stores_bytes(instr)) {
      emit_sstore_bytes(a);
    } else {
      a.op(SSTORE);
    }
  }
  load_operand(a, list);
  a.push_bytes({0x01});
  a.op(ADD);
  mstore_result(a, instr);
}

void Codegen::emit_struct_access(Assembler& a, const ir::Instr& instr) {
  const std::uint32_t index = *instr.opcode.field_index();
  const ir::Instr* source = definition(instr.operands[0]);
  const ir::IrStruct* record = nullptr;
  bool list_element = false;
  std::optional<std::uint64_t> field_slot;
  if (source != nullptr && source->opcode.kind() == K::ListGet) {
    std::optional<ir::GlobalId> root = field_of(*source);
    const types::Ty* element = root ? element_of(module_.fields[root->index].ty) : nullptr;
    if (element != nullptr && is_record(*element)) {
      record = record_of(module_, *element);
      list_element = true;
    }
  } else if (source != nullptr && source->opcode.kind() == K::SLoad) {
    // A struct field occupies four slots from its own, one per member.
    const ir::IrField* field = slots_.field_of(*source->opcode.global());
    if (field != nullptr && is_record(field->ty) && index < 4) {
      record = record_of(module_, field->ty);
      field_slot = slots_.slot_of(field->id);
    }
  }
  if (record == nullptr || index >= record->fields.size() || (!list_element && !field_slot)) return refuse(a, instr);

  auto address = [&] {
    if (field_slot) {
      push_offset(a, *field_slot + index);
      return;
    }
    load_operand(a, instr.operands[0]);
    if (index != 0) {
      a.push_u32(index);
      a.op(ADD);
    }
  };
  if (instr.opcode.kind() == K::StructGet) {
    address();
    a.op(SLOAD);
    return mstore_result(a, instr);
  }
  load_operand(a, instr.operands[1]);
  address();
  a.op(SSTORE);
}

}  // namespace zerlinth::evm
