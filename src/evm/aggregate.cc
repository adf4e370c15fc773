#include "evm/diag.h"
#include "evm/generator.h"

// Structs, lists and maps. One reached through storage (a field, a map entry, a list element,
// a struct member) is a storage reference: its value word holds its first slot, and reading a
// member or an element reads that one slot. One made in memory (a literal, a copy of a storage
// value, a parameter) is an object on the heap: a struct is its members in order, a list its
// length and then its elements, each a word or the address of its object.
namespace zerlinth::evm {
namespace {

using K = ir::Opcode::Kind;
using types::Ty;

// Types nest only as deep as the source wrote them; the bound keeps a damaged type finite.
constexpr std::uint32_t kNestingLimit = 32;
// The most parts (members, elements, nested values) a whole value may have to be copied,
// stored, cleared or encoded in one piece of code.
constexpr std::uint32_t kWholeValueParts = 1024;

const Ty* element_of(const Ty& ty) {
  const auto* list = std::get_if<Ty::List>(&ty.node());
  return list != nullptr ? &list->element : nullptr;
}

}  // namespace

bool Codegen::is_aggregate(const Ty& ty) {
  return is_record(ty) || ty.is<Ty::List>() || ty.is<Ty::Map>();
}

bool Codegen::whole_value_fits(const Ty& ty) const {
  // The members, elements and nested values a whole-value copy, store, clear or encoding
  // walks, counted up to a bound: nesting can multiply them without end (a struct of two
  // structs of two structs ...), and each is code emitted.
  std::uint32_t budget = kWholeValueParts;
  std::vector<const Ty*> pending{&ty};
  while (!pending.empty()) {
    const Ty* current = pending.back();
    pending.pop_back();
    if (budget-- == 0) return false;
    if (const Ty* element = element_of(*current)) {
      pending.push_back(element);
    } else if (const ir::IrStruct* record = record_of(module_.structs, *current)) {
      for (const ir::IrStructField& member : record->fields) pending.push_back(&member.ty);
    }
  }
  return true;
}

bool Codegen::contains_map(const Ty& ty, std::uint32_t depth) const {
  if (ty.is<Ty::Map>() || depth > kNestingLimit) return true;
  if (const Ty* element = element_of(ty)) return contains_map(*element, depth + 1);
  if (const ir::IrStruct* record = record_of(module_.structs, ty)) {
    for (const ir::IrStructField& member : record->fields) {
      if (contains_map(member.ty, depth + 1)) return true;
    }
  }
  return false;
}

// The writes whose result stands for the container they were given.
static bool passes_container(K kind) {
  return kind == K::MapSet || kind == K::MapDelete || kind == K::ListSet || kind == K::ListAppend ||
         kind == K::StructSet;
}

Ty Codegen::container_type(ir::Value value) const {
  const ir::Instr* def = definition(value);
  for (std::uint32_t steps = 0; def != nullptr && passes_container(def->opcode.kind()) && steps < 4096; ++steps) {
    value = def->operands[0];
    def = definition(value);
  }
  if (def != nullptr && def->opcode.kind() == K::SLoad) {
    if (const ir::IrField* field = slots_.field_of(*def->opcode.global())) return field->ty;
  }
  if (def != nullptr && (def->opcode.kind() == K::MapGet || def->opcode.kind() == K::ListGet ||
                         def->opcode.kind() == K::StructGet || def->opcode.kind() == K::ListFirst ||
                         def->opcode.kind() == K::ListLast)) {
    if (std::optional<Ty> entry = entry_type(*def)) return *entry;
  }
  return scope_.fn->type_of(value);
}

std::optional<Ty> Codegen::entry_type(const ir::Instr& instr) const {
  if (instr.operands.empty()) return std::nullopt;
  const Ty container = container_type(instr.operands[0]);
  switch (instr.opcode.kind()) {
    case K::MapGet:
    case K::MapSet:
    case K::MapDelete:
      if (const auto* map = std::get_if<Ty::Map>(&container.node())) return map->value;
      return std::nullopt;
    case K::ListGet:
    case K::ListSet:
    case K::ListAppend:
    case K::ListFirst:
    case K::ListLast:
      if (const Ty* element = element_of(container)) return *element;
      return std::nullopt;
    case K::StructGet:
    case K::StructSet: {
      const ir::IrStruct* record = record_of(module_.structs, container);
      const std::uint32_t j = *instr.opcode.field_index();
      if (record == nullptr || j >= record->fields.size()) return std::nullopt;
      return record->fields[j].ty;
    }
    default: return std::nullopt;
  }
}

bool Codegen::is_storage_ref(ir::Value value) const {
  // A chain of accesses back to a field; the walk is a loop, however long the chain.
  for (std::uint32_t steps = 0; steps < 4096; ++steps) {
    const ir::Instr* def = definition(value);
    if (def == nullptr) return false;
    const K kind = def->opcode.kind();
    if (kind == K::SLoad) {
      const ir::IrField* field = slots_.field_of(*def->opcode.global());
      return field != nullptr && is_aggregate(field->ty);
    }
    if (passes_container(kind)) {
      value = def->operands[0];
      continue;
    }
    if (kind != K::MapGet && kind != K::ListGet && kind != K::StructGet && kind != K::ListFirst && kind != K::ListLast) {
      return false;
    }
    std::optional<Ty> entry = entry_type(*def);
    if (!entry || !is_aggregate(*entry)) return false;
    value = def->operands[0];
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Slots of entries, elements and members

void Codegen::emit_keccak_of_slot(Assembler& a) {
  a.push0();
  a.op(MSTORE);
  a.push_bytes({0x20});
  a.push0();
  a.op(KECCAK256);
}

void Codegen::emit_loop_head(Assembler& a, const AsmLabel& loop, const AsmLabel& done, std::uint8_t bound) {
  a.label_def(loop);
  a.op(static_cast<std::uint8_t>(DUP1 + bound - 1));
  a.op(DUP2);
  a.op(LT);
  a.op(ISZERO);
  a.push_label(done);
  a.op(JUMPI);
}

void Codegen::emit_loop_tail(Assembler& a, const AsmLabel& loop) {
  a.push_bytes({0x01});
  a.op(ADD);
  a.push_label(loop);
  a.op(JUMP);
}

void Codegen::emit_scaled_add(Assembler& a, std::uint64_t size) {
  if (size > 1) {
    push_offset(a, size);
    a.op(MUL);
  }
  a.op(ADD);
}

void Codegen::emit_entry_slot(Assembler& a, const ir::Instr& instr) {
  const ir::Value container = instr.operands[0];
  switch (instr.opcode.kind()) {
    case K::MapGet:
    case K::MapSet:
    case K::MapDelete:
      // The Solidity mapping layout: the entry lives at Keccak-256(key ‖ slot), a text or
      // byte-string key as its bytes.
      if (holds_bytes(instr.operands[1])) {
        hold_constants(a, {instr.operands[1]});
        load_operand(a, instr.operands[1]);
        load_operand(a, container);
        emit_bytes_key_slot(a);
        release_constants({instr.operands[1]});
        return;
      }
      load_operand(a, instr.operands[1]);
      a.push0();
      a.op(MSTORE);
      load_operand(a, container);
      a.push_bytes({0x20});
      a.op(MSTORE);
      a.push_bytes({0x40});
      a.push0();
      a.op(KECCAK256);
      return;
    case K::ListGet:
    case K::ListSet: {
      // The Solidity dynamic-array layout: the length in the slot, element i at
      // Keccak-256(slot) + i·size; an index at or past the length reverts.
      load_operand(a, container);
      a.op(SLOAD);
      load_operand(a, instr.operands[1]);
      a.op(LT);
      a.op(ISZERO);
      a.push_label(revert_);
      a.op(JUMPI);
      load_operand(a, container);
      emit_keccak_of_slot(a);
      load_operand(a, instr.operands[1]);
      emit_scaled_add(a, storage_slots(module_.structs, entry_type(instr).value_or(Ty::unknown())));
      return;
    }
    default: {
      const ir::IrStruct* record = record_of(module_.structs, container_type(container));
      load_operand(a, container);
      const std::uint64_t offset =
          record != nullptr ? member_slot(module_.structs, *record, *instr.opcode.field_index()) : 0;
      if (offset != 0) {
        push_offset(a, offset);
        a.op(ADD);
      }
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Whole values between storage and memory

void Codegen::emit_sload_value(Assembler& a, const Ty& ty, std::uint32_t depth) {
  if (is_byte_string_type(ty)) return emit_sload_bytes(a);
  if (const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr) {
    push_offset(a, 32 * static_cast<std::uint64_t>(record->fields.size()));
    emit_alloc(a);  // [p, slot]
    for (std::size_t j = 0; j < record->fields.size(); ++j) {
      a.op(DUP2);
      const std::uint64_t offset = member_slot(module_.structs, *record, j);
      if (offset != 0) {
        push_offset(a, offset);
        a.op(ADD);
      }
      emit_sload_value(a, record->fields[j].ty, depth + 1);  // [member, p, slot]
      a.op(DUP2);
      if (j != 0) {
        push_offset(a, 32 * j);
        a.op(ADD);
      }
      a.op(MSTORE);
    }
    a.op(SWAP1);
    a.op(POP);
    return;
  }
  if (const Ty* element = depth < kNestingLimit ? element_of(ty) : nullptr) {
    const AsmLabel loop = fresh_label(a, "__copy_list_");
    const AsmLabel done = fresh_label(a, "__copied_list_");
    a.op(DUP1);
    a.op(SLOAD);
    emit_revert_if_above_limit(a);  // [n, slot]
    a.op(DUP1);
    a.push_bytes({0x05});
    a.op(SHL);
    a.push_bytes({0x20});
    a.op(ADD);
    emit_alloc(a);                  // [p, n, slot]
    a.op(DUP2);
    a.op(DUP2);
    a.op(MSTORE);
    a.op(DUP3);
    emit_keccak_of_slot(a);         // [base, p, n, slot]
    a.push0();                      // [i, base, p, n, slot]
    emit_loop_head(a, loop, done, 4);
    a.op(DUP2);
    a.op(DUP2);
    emit_scaled_add(a, storage_slots(module_.structs, *element));  // [slot_i, i, base, p, n, slot]
    emit_sload_value(a, *element, depth + 1);                        // [v, i, base, p, n, slot]
    a.op(DUP2);
    a.push_bytes({0x05});
    a.op(SHL);
    a.op(DUP5);
    a.op(ADD);
    a.push_bytes({0x20});
    a.op(ADD);
    a.op(MSTORE);                   // [i, base, p, n, slot]
    emit_loop_tail(a, loop);
    a.label_def(done);
    a.op(POP);
    a.op(POP);                      // [p, n, slot]
    a.op(SWAP2);
    a.op(POP);
    a.op(POP);
    return;
  }
  a.op(SLOAD);
}

void Codegen::emit_sstore_value(Assembler& a, const Ty& ty, std::uint32_t depth) {
  if (is_byte_string_type(ty)) return emit_sstore_bytes(a);
  if (const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr) {
    // [slot, p]
    for (std::size_t j = 0; j < record->fields.size(); ++j) {
      a.op(DUP2);
      if (j != 0) {
        push_offset(a, 32 * j);
        a.op(ADD);
      }
      a.op(MLOAD);
      a.op(DUP2);
      const std::uint64_t offset = member_slot(module_.structs, *record, j);
      if (offset != 0) {
        push_offset(a, offset);
        a.op(ADD);
      }
      emit_sstore_value(a, record->fields[j].ty, depth + 1);  // [slot, p]
    }
    a.op(POP);
    a.op(POP);
    return;
  }
  if (const Ty* element = depth < kNestingLimit ? element_of(ty) : nullptr) {
    // The stored list becomes the memory list: its elements, its length, and the elements of
    // a longer old list cleared.
    const std::uint64_t size = storage_slots(module_.structs, *element);
    const AsmLabel store = fresh_label(a, "__store_list_");
    const AsmLabel stored = fresh_label(a, "__stored_list_");
    const AsmLabel clear = fresh_label(a, "__clear_tail_");
    const AsmLabel cleared = fresh_label(a, "__cleared_tail_");
    a.op(DUP1);
    a.op(SLOAD);                    // [old, slot, p]
    a.op(DUP3);
    a.op(MLOAD);                    // [n, old, slot, p]
    a.op(DUP1);
    a.op(DUP4);
    a.op(SSTORE);
    a.op(DUP3);
    emit_keccak_of_slot(a);         // [base, n, old, slot, p]
    a.push0();                      // [i, base, n, old, slot, p]
    emit_loop_head(a, store, stored, 3);
    a.op(DUP1);
    a.push_bytes({0x05});
    a.op(SHL);
    a.op(DUP7);
    a.op(ADD);
    a.push_bytes({0x20});
    a.op(ADD);
    a.op(MLOAD);                    // [v, i, base, n, old, slot, p]
    a.op(DUP3);
    a.op(DUP3);
    emit_scaled_add(a, size);       // [slot_i, v, i, ...]
    emit_sstore_value(a, *element, depth + 1);
    emit_loop_tail(a, store);
    a.label_def(stored);            // [i = n, base, n, old, slot, p]
    emit_loop_head(a, clear, cleared, 4);
    a.op(DUP2);
    a.op(DUP2);
    emit_scaled_add(a, size);
    emit_sclear_value(a, *element, depth + 1);
    emit_loop_tail(a, clear);
    a.label_def(cleared);
    for (int k = 0; k < 6; ++k) a.op(POP);
    return;
  }
  a.op(SSTORE);
}

void Codegen::emit_sclear_value(Assembler& a, const Ty& ty, std::uint32_t depth) {
  if (is_byte_string_type(ty)) {
    // A cleared text is the empty one, its data slots cleared.
    materialize_bytes(a, {});
    a.op(SWAP1);
    return emit_sstore_bytes(a);
  }
  if (const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr) {
    for (std::size_t j = 0; j < record->fields.size(); ++j) {
      a.op(DUP1);
      const std::uint64_t offset = member_slot(module_.structs, *record, j);
      if (offset != 0) {
        push_offset(a, offset);
        a.op(ADD);
      }
      emit_sclear_value(a, record->fields[j].ty, depth + 1);
    }
    a.op(POP);
    return;
  }
  if (const Ty* element = depth < kNestingLimit ? element_of(ty) : nullptr) {
    const AsmLabel clear = fresh_label(a, "__clear_list_");
    const AsmLabel cleared = fresh_label(a, "__cleared_list_");
    a.op(DUP1);
    a.op(SLOAD);                    // [old, slot]
    a.push0();
    a.op(DUP3);
    a.op(SSTORE);
    a.op(DUP2);
    emit_keccak_of_slot(a);         // [base, old, slot]
    a.push0();                      // [i, base, old, slot]
    emit_loop_head(a, clear, cleared, 3);
    a.op(DUP2);
    a.op(DUP2);
    emit_scaled_add(a, storage_slots(module_.structs, *element));
    emit_sclear_value(a, *element, depth + 1);
    emit_loop_tail(a, clear);
    a.label_def(cleared);
    for (int k = 0; k < 4; ++k) a.op(POP);
    return;
  }
  // A map keeps its entries: nothing records their keys.
  if (ty.is<Ty::Map>()) {
    a.op(POP);
    return;
  }
  a.push0();
  a.op(SWAP1);
  a.op(SSTORE);
}

// ---------------------------------------------------------------------------------------
// Instructions

void Codegen::emit_aggregate_instr(Assembler& a, const ir::Instr& instr) {
  const K kind = instr.opcode.kind();
  std::optional<Ty> entry = entry_type(instr);
  const bool in_storage = !instr.operands.empty() && is_storage_ref(instr.operands[0]);
  if (kind == K::StorageCopy) {
    const Ty ty = container_type(instr.operands[0]);
    if (!whole_value_fits(ty)) return refuse_aggregate(a, instr, "a copy of a struct with this many members");
    load_operand(a, instr.operands[0]);
    if (is_storage_ref(instr.operands[0])) {
      if (contains_map(ty, 0)) return refuse_aggregate(a, instr, "a copy of a value holding a map");
      emit_sload_value(a, ty, 0);
    }
    return mstore_result(a, instr);
  }
  if (kind == K::ListLength) {
    load_operand(a, instr.operands[0]);
    a.op(in_storage ? SLOAD : MLOAD);
    return mstore_result(a, instr);
  }
  if (kind == K::ListAppend) return emit_list_append(a, instr);
  if (kind == K::ListFirst || kind == K::ListLast || kind == K::ListArgMax || kind == K::ListArgMin) {
    return emit_list_query(a, instr);
  }
  if (kind == K::ListSlice || kind == K::ListConcat) return emit_list_build(a, instr);
  if (!entry) return refuse(a, instr);
  if (!in_storage) {
    // A memory struct or list is read; it is never written after it was built.
    if (kind == K::StructGet) {
      load_operand(a, instr.operands[0]);
      const std::uint32_t j = *instr.opcode.field_index();
      if (j != 0) {
        push_offset(a, 32 * static_cast<std::uint64_t>(j));
        a.op(ADD);
      }
      a.op(MLOAD);
      return mstore_result(a, instr);
    }
    if (kind == K::ListGet) {
      load_operand(a, instr.operands[0]);
      a.op(MLOAD);
      load_operand(a, instr.operands[1]);
      a.op(LT);
      a.op(ISZERO);
      a.push_label(revert_);
      a.op(JUMPI);
      load_operand(a, instr.operands[1]);
      a.push_bytes({0x05});
      a.op(SHL);
      load_operand(a, instr.operands[0]);
      a.op(ADD);
      a.push_bytes({0x20});
      a.op(ADD);
      a.op(MLOAD);
      return mstore_result(a, instr);
    }
    if (kind == K::StructSet || kind == K::ListSet) return emit_memory_write(a, instr);
    return refuse_aggregate(a, instr, "a write into a value held in memory");
  }
  switch (kind) {
    case K::MapGet:
    case K::ListGet:
    case K::StructGet:
      emit_entry_slot(a, instr);
      // A struct, list or map entry stays a reference to its slot; the rest is read.
      if (!is_aggregate(*entry)) emit_sload_value(a, *entry, 0);
      return mstore_result(a, instr);
    case K::MapSet:
    case K::ListSet:
    case K::StructSet: {
      const ir::Value value = instr.operands.back();
      if (!whole_value_fits(*entry)) return refuse_aggregate(a, instr, "a write of a struct with this many members");
      if (is_aggregate(*entry) && (is_storage_ref(value) || contains_map(*entry, 0))) {
        return refuse_aggregate(a, instr, "a whole value holding a map");
      }
      load_operand(a, value);
      emit_entry_slot(a, instr);
      emit_sstore_value(a, *entry, 0);
      return pass_container(a, instr);
    }
    case K::MapDelete:
      if (!whole_value_fits(*entry)) return refuse_aggregate(a, instr, "a delete of a struct with this many members");
      emit_entry_slot(a, instr);
      emit_sclear_value(a, *entry, 0);
      return pass_container(a, instr);
    default: return refuse(a, instr);
  }
}

void Codegen::emit_list_length(Assembler& a, ir::Value list) {
  load_operand(a, list);
  a.op(is_storage_ref(list) ? SLOAD : MLOAD);
}

void Codegen::emit_element_at(Assembler& a, ir::Value list, const Ty& element) {
  // [i] -> [element i]: a word or text read, a struct or list in storage left as its slot.
  if (is_storage_ref(list)) {
    load_operand(a, list);
    emit_keccak_of_slot(a);
    a.op(SWAP1);
    emit_scaled_add(a, storage_slots(module_.structs, element));
    if (!is_aggregate(element)) emit_sload_value(a, element, 0);
    return;
  }
  a.push_bytes({0x05});
  a.op(SHL);
  load_operand(a, list);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MLOAD);
}

void Codegen::emit_list_query(Assembler& a, const ir::Instr& instr) {
  // `.first`, `.last`, `.argmax`, `.argmin`: each reverts on an empty list.
  const ir::Value list = instr.operands[0];
  const Ty* element = element_of(container_type(list));
  if (element == nullptr) return refuse(a, instr);
  const K kind = instr.opcode.kind();
  emit_list_length(a, list);   // [n]
  a.op(DUP1);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  if (kind == K::ListFirst || kind == K::ListLast) {
    if (kind == K::ListFirst) {
      a.op(POP);
      a.push0();
    } else {
      a.push_bytes({0x01});
      a.op(SWAP1);
      a.op(SUB);
    }
    emit_element_at(a, list, *element);
    return mstore_result(a, instr);
  }
  // The index of the first greatest (smallest) amount.
  if (!is_word_like(*element)) return refuse(a, instr);
  const AsmLabel loop = fresh_label(a, "__arg_");
  const AsmLabel keep = fresh_label(a, "__arg_keep_");
  const AsmLabel next = fresh_label(a, "__arg_next_");
  const AsmLabel done = fresh_label(a, "__arg_done_");
  a.push0();
  emit_element_at(a, list, *element);  // [best, n]
  a.push0();                           // [best_i, best, n]
  a.push_bytes({0x01});                // [i, best_i, best, n]
  emit_loop_head(a, loop, done, 4);
  a.op(DUP1);
  emit_element_at(a, list, *element);  // [e, i, best_i, best, n]
  a.op(DUP4);
  a.op(DUP2);                          // [e, best, e, i, best_i, best, n]
  a.op(kind == K::ListArgMax ? GT : LT);
  a.op(ISZERO);
  a.push_label(keep);
  a.op(JUMPI);
  a.op(SWAP3);
  a.op(POP);                           // [i, best_i, e, n]
  a.op(SWAP1);
  a.op(POP);
  a.op(DUP1);                          // [i, i, e, n]
  a.push_label(next);
  a.op(JUMP);
  a.label_def(keep);
  a.op(POP);                           // [i, best_i, best, n]
  a.label_def(next);
  emit_loop_tail(a, loop);
  a.label_def(done);
  a.op(POP);
  a.op(SWAP2);
  a.op(POP);
  a.op(POP);                           // [best_i]
  return mstore_result(a, instr);
}

void Codegen::emit_list_build(Assembler& a, const ir::Instr& instr) {
  // A slice [start, end) of a memory list, reverting unless start <= end <= length, or the
  // concatenation of two: a new list whose elements are the old ones' words.
  const bool slice = instr.opcode.kind() == K::ListSlice;
  if (!scope_.heap || is_storage_ref(instr.operands[0]) || (!slice && is_storage_ref(instr.operands[1]))) {
    return refuse(a, instr);
  }
  if (slice) {
    load_operand(a, instr.operands[2]);
    load_operand(a, instr.operands[1]);   // [start, end]
    a.op(DUP2);
    a.op(DUP2);
    a.op(GT);
    a.push_label(revert_);
    a.op(JUMPI);
    emit_list_length(a, instr.operands[0]);
    a.op(DUP3);
    a.op(GT);
    a.push_label(revert_);
    a.op(JUMPI);                          // [start, end]
    a.op(SWAP1);
    a.op(DUP2);
    a.op(SWAP1);
    a.op(SUB);                            // [n, start]
    a.op(SWAP1);
    a.push_bytes({0x05});
    a.op(SHL);
    load_operand(a, instr.operands[0]);
    a.op(ADD);
    a.push_bytes({0x20});
    a.op(ADD);                            // [source, n]
    a.op(SWAP1);                          // [n, source]
  } else {
    emit_list_length(a, instr.operands[1]);
    emit_list_length(a, instr.operands[0]);
    a.op(ADD);                            // [n]
    load_operand(a, instr.operands[0]);
    a.push_bytes({0x20});
    a.op(ADD);
    a.op(SWAP1);                          // [n, source]
  }
  // [n, source] -> the new list of n words copied from source (for a concatenation, the
  // second list's words follow the first's: copy them in two runs).
  a.op(DUP1);
  a.push_bytes({0x05});
  a.op(SHL);
  a.push_bytes({0x20});
  a.op(ADD);
  emit_alloc(a);                          // [r, n, source]
  a.op(DUP2);
  a.op(DUP2);
  a.op(MSTORE);
  if (slice) {
    a.op(DUP1);
    a.push_bytes({0x20});
    a.op(ADD);                            // [dst, r, n, source]
    a.op(DUP4);
    a.op(SWAP1);                          // [dst, source, r, n, source]
    a.op(DUP4);
    a.push_bytes({0x05});
    a.op(SHL);                            // [bytes, dst, source, r, n, source]
    a.op(SWAP2);
    a.op(SWAP1);                          // [dst, source, bytes, r, ...]
    emit_copy_words(a);                   // [r, n, source]
  } else {
    // The first list's words, then the second's.
    a.op(DUP1);
    a.push_bytes({0x20});
    a.op(ADD);                            // [dst, r, n, source]
    emit_list_length(a, instr.operands[0]);
    a.push_bytes({0x05});
    a.op(SHL);                            // [b1, dst, r, n, source]
    a.op(DUP5);
    a.op(DUP3);                           // [dst, source, b1, dst, r, n, source]
    emit_copy_words(a);                   // [dst, r, n, source]
    emit_list_length(a, instr.operands[0]);
    a.push_bytes({0x05});
    a.op(SHL);
    a.op(ADD);                            // [dst2, r, n, source]
    emit_list_length(a, instr.operands[1]);
    a.push_bytes({0x05});
    a.op(SHL);                            // [b2, dst2, r, ...]
    load_operand(a, instr.operands[1]);
    a.push_bytes({0x20});
    a.op(ADD);                            // [src2, b2, dst2, ...]
    a.op(DUP3);                           // [dst2, src2, b2, dst2, r, n, source]
    emit_copy_words(a);
    a.op(POP);                            // [r, n, source]
  }
  a.op(SWAP2);
  a.op(POP);
  a.op(POP);
  mstore_result(a, instr);
}

void Codegen::emit_list_append(Assembler& a, const ir::Instr& instr) {
  const ir::Value list = instr.operands[0];
  const ir::Value element = instr.operands[1];
  std::optional<Ty> element_ty = entry_type(instr);
  if (!element_ty || !is_storage_ref(list)) return refuse_aggregate(a, instr, "an append to a list held in memory");
  if (!whole_value_fits(*element_ty)) return refuse_aggregate(a, instr, "an append of a struct with this many members");
  if (contains_map(*element_ty, 0)) return refuse_aggregate(a, instr, "an append of a value holding a map");
  const std::uint64_t size = storage_slots(module_.structs, *element_ty);
  // The length is read once; the new element's slot, Keccak-256(slot) + length·size, stays on
  // the stack under each store.
  load_operand(a, list);
  a.op(SLOAD);                    // [n]
  load_operand(a, list);
  emit_keccak_of_slot(a);
  a.op(DUP2);
  emit_scaled_add(a, size);       // [element, n]
  auto store_at = [&](ir::Value value, std::uint64_t offset, const Ty& ty) {
    load_operand(a, value);
    a.op(DUP2);
    if (offset != 0) {
      push_offset(a, offset);
      a.op(ADD);
    }
    emit_sstore_value(a, ty, 1);  // [element, n]
  };
  const ir::Instr* built = definition(element);
  const ir::IrStruct* record = record_of(module_.structs, *element_ty);
  const bool built_here = built != nullptr && built->opcode.kind() == K::StructNew && appended_only(element) &&
                          scope_.use_counts.get(element.index) == 1;
  if (built_here && record != nullptr && built->operands.size() == record->fields.size()) {
    // A struct built for the append goes to storage member by member, never through memory.
    for (std::size_t j = 0; j < record->fields.size(); ++j) {
      store_at(built->operands[j], member_slot(module_.structs, *record, j), record->fields[j].ty);
    }
  } else if (built_here && record == nullptr && built->operands.size() == 1) {
    // `append xs { value }` on a list of words or texts: the record is its one element.
    store_at(built->operands[0], 0, *element_ty);
  } else {
    store_at(element, 0, *element_ty);
  }
  a.op(POP);
  a.push_bytes({0x01});
  a.op(ADD);
  load_operand(a, list);
  a.op(SSTORE);
  pass_container(a, instr);
}

void Codegen::pass_container(Assembler& a, const ir::Instr& instr) {
  if (!instr.result) return;
  load_operand(a, instr.operands[0]);
  mstore_result(a, instr);
}

void Codegen::emit_struct_new(Assembler& a, const ir::Instr& instr) {
  if (!instr.result) return;
  // A struct built only to be appended is stored member by member by the append.
  if (appended_only(*instr.result) && scope_.use_counts.get(instr.result->index) == 1) {
    a.push0();
    return mstore_result(a, instr);
  }
  if (!scope_.heap) return refuse(a, instr);
  const bool list = scope_.fn->type_of(*instr.result).is<Ty::List>();
  // A list literal is its length and its elements; a struct its members.
  const std::uint64_t words = instr.operands.size() + (list ? 1 : 0);
  hold_constants(a, instr.operands);
  push_offset(a, 32 * words);
  emit_alloc(a);  // [p]
  if (list) {
    push_offset(a, instr.operands.size());
    a.op(DUP2);
    a.op(MSTORE);
  }
  for (std::size_t j = 0; j < instr.operands.size(); ++j) {
    load_operand(a, instr.operands[j]);
    a.op(DUP2);
    const std::uint64_t offset = 32 * (j + (list ? 1 : 0));
    if (offset != 0) {
      push_offset(a, offset);
      a.op(ADD);
    }
    a.op(MSTORE);
  }
  release_constants(instr.operands);
  mstore_result(a, instr);
}

bool Codegen::refuse_aggregate_use(Assembler& a, const ir::Instr& instr) {
  // A struct or list operand is an address or a slot number: only the operations that know
  // that may take one.
  auto takes = [&](std::size_t k) {
    switch (instr.opcode.kind()) {
      case K::TryCall:
      case K::StructNew:
      case K::SStore:
      case K::Coerce:
      case K::ListConcat: return true;
      case K::StructGet:
      case K::ListGet:
      case K::ListLength:
      case K::MapGet:
      case K::MapDelete:
      case K::StorageCopy:
      case K::ListFirst:
      case K::ListLast:
      case K::ListArgMax:
      case K::ListArgMin:
      case K::ListSlice: return k == 0;
      case K::MapSet:
      case K::ListSet: return k == 0 || k == 2;
      case K::StructSet:
      case K::ListAppend: return k <= 1;
      default: return false;
    }
  };
  for (std::size_t k = 0; k < instr.operands.size(); ++k) {
    const Ty ty = container_type(instr.operands[k]);
    if (!(is_record(ty) || ty.is<Ty::List>() || ty.is<Ty::Map>()) || takes(k)) continue;
    // An event argument or an argument of another contract's function is an ABI tuple or array
    // when it is a value in memory the ABI can carry.
    const bool event = instr.opcode.kind() == K::Emit;
    const bool external = instr.opcode.kind() == K::ExternalCall && k != 0;
    if ((event || external) && !is_storage_ref(instr.operands[k]) && abi_encodable(ty, 0)) continue;
    refuse_aggregate(a, instr, event      ? "a map, or a struct or list holding a map, in an event"
                               : external ? "a map, or a struct or list holding a map, passed to another contract"
                               : instr.opcode.kind() == K::Eq || instr.opcode.kind() == K::Ne
                                   ? "comparing structs or lists with `==`"
                                   : "this use of a struct or list");
    return true;
  }
  return false;
}

void Codegen::refuse_aggregate(Assembler& a, const ir::Instr& instr, std::string_view words) {
  diagnostics.push_back(diag::construct_unlowered(instr.span, words));
  a.push_label(revert_);
  a.op(JUMP);
}

}  // namespace zerlinth::evm
