#include "evm/generator.h"

// Structs and lists across the ABI. A struct is a tuple, its members inline when every one is
// static (a word, or a struct of words) and otherwise behind an offset; a list is `T[]`: its
// length, then its elements as a tuple of that many. Encoding reads memory objects; decoding
// builds them from the call data with every offset and length checked.
namespace zerlinth::evm {
namespace {

using types::Ty;

constexpr std::uint32_t kNestingLimit = 32;

const Ty* element_of(const Ty& ty) {
  const auto* list = std::get_if<Ty::List>(&ty.node());
  return list != nullptr ? &list->element : nullptr;
}

}  // namespace

bool Codegen::abi_encodable(const Ty& ty, std::uint32_t depth) const {
  if (depth > kNestingLimit || (depth == 0 && !whole_value_fits(ty))) return false;
  if (ty.is<Ty::Unknown>()) return false;
  if (is_word_like(ty) || is_byte_string_type(ty)) return true;
  if (const Ty* element = element_of(ty)) return abi_encodable(*element, depth + 1);
  const ir::IrStruct* record = record_of(module_.structs, ty);
  if (record == nullptr || record->fields.empty()) return false;
  for (const ir::IrStructField& member : record->fields) {
    if (!abi_encodable(member.ty, depth + 1)) return false;
  }
  return true;
}

bool Codegen::abi_dynamic(const Ty& ty) const {
  if (is_byte_string_type(ty) || ty.is<Ty::List>()) return true;
  if (const ir::IrStruct* record = record_of(module_.structs, ty)) {
    for (const ir::IrStructField& member : record->fields) {
      if (abi_dynamic(member.ty)) return true;
    }
  }
  return false;
}

std::uint64_t Codegen::abi_head_size(const Ty& ty) const {
  if (abi_dynamic(ty)) return 32;
  const ir::IrStruct* record = record_of(module_.structs, ty);
  return record != nullptr ? abi_tuple_heads(*record) : 32;
}

std::uint64_t Codegen::abi_tuple_heads(const ir::IrStruct& record) const {
  std::uint64_t size = 0;
  for (const ir::IrStructField& member : record.fields) size += abi_head_size(member.ty);
  return size;
}

// ---------------------------------------------------------------------------------------
// Encoding

void Codegen::emit_abi_static(Assembler& a, const Ty& ty, std::uint32_t depth) {
  // [dst, value] -> []
  const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr;
  if (record == nullptr) {
    a.op(MSTORE);
    return;
  }
  std::uint64_t head = 0;
  for (std::size_t j = 0; j < record->fields.size(); ++j) {
    a.op(DUP2);
    if (j != 0) {
      push_offset(a, 32 * j);
      a.op(ADD);
    }
    a.op(MLOAD);
    a.op(DUP2);
    if (head != 0) {
      push_offset(a, head);
      a.op(ADD);
    }
    emit_abi_static(a, record->fields[j].ty, depth + 1);
    head += abi_head_size(record->fields[j].ty);
  }
  a.op(POP);
  a.op(POP);
}

void Codegen::emit_abi_record(Assembler& a, const ir::IrStruct& record, std::uint32_t depth) {
  // [base, p] -> [end]: the members' heads from `base`, then the tails of the dynamic ones.
  a.op(DUP1);
  push_offset(a, abi_tuple_heads(record));
  a.op(ADD);                          // [tail, base, p]
  std::uint64_t head = 0;
  for (std::size_t j = 0; j < record.fields.size(); ++j) {
    const Ty& member = record.fields[j].ty;
    auto member_value = [&] {
      a.op(DUP3);
      if (j != 0) {
        push_offset(a, 32 * j);
        a.op(ADD);
      }
      a.op(MLOAD);
    };
    auto head_address = [&] {
      if (head != 0) {
        push_offset(a, head);
        a.op(ADD);
      }
    };
    if (!abi_dynamic(member)) {
      member_value();                 // [m, tail, base, p]
      a.op(DUP3);
      head_address();
      emit_abi_static(a, member, depth + 1);
    } else {
      a.op(DUP2);
      a.op(DUP2);
      a.op(SUB);                      // [tail - base, tail, base, p]
      a.op(DUP3);
      head_address();
      a.op(MSTORE);
      member_value();
      a.op(SWAP1);                    // [tail, m, base, p]
      emit_abi_tail(a, member, depth + 1);
    }
    head += abi_head_size(member);
  }
  a.op(SWAP2);
  a.op(POP);
  a.op(POP);
}

void Codegen::emit_abi_tail(Assembler& a, const Ty& ty, std::uint32_t depth) {
  // [cursor, value] -> [cursor past what was written]
  if (is_byte_string_type(ty)) {
    a.op(SWAP1);
    return emit_append_tail(a);
  }
  if (const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr) {
    return emit_abi_record(a, *record, depth);
  }
  const Ty* element = depth < kNestingLimit ? element_of(ty) : nullptr;
  if (element == nullptr) {
    a.op(POP);
    return;
  }
  const std::uint64_t head = abi_head_size(*element);
  const bool dynamic = abi_dynamic(*element);
  const AsmLabel loop = fresh_label(a, "__encode_list_");
  const AsmLabel done = fresh_label(a, "__encoded_list_");
  a.op(DUP2);
  a.op(MLOAD);                        // [n, cursor, p]
  a.op(DUP1);
  a.op(DUP3);
  a.op(MSTORE);
  a.op(SWAP1);
  a.push_bytes({0x20});
  a.op(ADD);                          // [base, n, p]
  a.op(DUP2);
  push_offset(a, head);
  a.op(MUL);
  a.op(DUP2);
  a.op(ADD);                          // [tail, base, n, p]
  a.push0();                          // [i, tail, base, n, p]
  emit_loop_head(a, loop, done, 4);
  a.op(DUP1);
  a.push_bytes({0x05});
  a.op(SHL);
  a.op(DUP6);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MLOAD);                        // [e, i, tail, base, n, p]
  if (!dynamic) {
    a.op(DUP2);
    push_offset(a, head);
    a.op(MUL);
    a.op(DUP5);
    a.op(ADD);                        // [dst, e, i, tail, base, n, p]
    emit_abi_static(a, *element, depth + 1);
  } else {
    a.op(DUP4);
    a.op(DUP4);
    a.op(SUB);                        // [tail - base, e, i, tail, base, n, p]
    a.op(DUP3);
    a.push_bytes({0x05});
    a.op(SHL);
    a.op(DUP6);
    a.op(ADD);
    a.op(MSTORE);                     // [e, i, tail, base, n, p]
    a.op(DUP3);                       // [tail, e, i, tail, base, n, p]
    emit_abi_tail(a, *element, depth + 1);  // [tail', i, tail, base, n, p]
    a.op(SWAP2);
    a.op(POP);                        // [i, tail', base, n, p]
  }
  emit_loop_tail(a, loop);
  a.label_def(done);
  a.op(POP);                          // [tail, base, n, p]
  a.op(SWAP3);
  a.op(POP);
  a.op(POP);
  a.op(POP);
}

void Codegen::emit_topic_preimage(Assembler& a, const Ty& ty, std::uint32_t depth) {
  // [cursor, value] -> [end]
  if (is_byte_string_type(ty)) {
    // Its bytes and the object's zero padding, whole words, without the length.
    a.op(DUP2);
    a.op(MLOAD);
    emit_round_up32(a);               // [c, cursor, p]
    a.op(DUP1);
    a.op(DUP3);
    a.op(ADD);                        // [end, c, cursor, p]
    a.op(SWAP3);
    a.push_bytes({0x20});
    a.op(ADD);                        // [p + 32, c, cursor, end]
    a.op(SWAP1);
    a.op(SWAP2);                      // [cursor, p + 32, c, end]
    return emit_copy_words(a);        // [end]
  }
  if (const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr) {
    for (std::size_t j = 0; j < record->fields.size(); ++j) {
      a.op(DUP2);
      if (j != 0) {
        push_offset(a, 32 * j);
        a.op(ADD);
      }
      a.op(MLOAD);
      a.op(SWAP1);                    // [cursor, m, p]
      emit_topic_preimage(a, record->fields[j].ty, depth + 1);  // [cursor', p]
    }
    a.op(SWAP1);
    a.op(POP);
    return;
  }
  if (const Ty* element = depth < kNestingLimit ? element_of(ty) : nullptr) {
    // Its elements one after another, without the length.
    const AsmLabel loop = fresh_label(a, "__preimage_list_");
    const AsmLabel done = fresh_label(a, "__preimaged_list_");
    a.op(DUP2);
    a.op(MLOAD);                      // [n, cursor, p]
    a.push0();                        // [i, n, cursor, p]
    emit_loop_head(a, loop, done, 2);
    a.op(DUP1);
    a.push_bytes({0x05});
    a.op(SHL);
    a.op(DUP5);
    a.op(ADD);
    a.push_bytes({0x20});
    a.op(ADD);
    a.op(MLOAD);                      // [e, i, n, cursor, p]
    a.op(DUP4);                       // [cursor, e, i, n, cursor, p]
    emit_topic_preimage(a, *element, depth + 1);  // [cursor', i, n, cursor, p]
    a.op(SWAP3);
    a.op(POP);                        // [i, n, cursor', p]
    emit_loop_tail(a, loop);
    a.label_def(done);
    a.op(POP);
    a.op(POP);
    a.op(SWAP1);
    a.op(POP);
    return;
  }
  // A word as itself.
  a.op(SWAP1);
  a.op(DUP2);
  a.op(MSTORE);
  a.push_bytes({0x20});
  a.op(ADD);
}

void Codegen::emit_return_aggregate(Assembler& a, ir::Value value, const Ty& ty) {
  // Built at the free pointer, which nothing moves any more.
  push_offset(a, scope_.free_pointer);
  a.op(MLOAD);                        // [base]
  if (!abi_dynamic(ty)) {
    load_operand(a, value);
    a.op(DUP2);
    emit_abi_static(a, ty, 0);
    push_offset(a, abi_head_size(ty));
    a.op(SWAP1);
    a.op(RETURN);
    return;
  }
  a.push_bytes({0x20});
  a.op(DUP2);
  a.op(MSTORE);
  load_operand(a, value);
  a.op(DUP2);
  a.push_bytes({0x20});
  a.op(ADD);                          // [cursor, v, base]
  emit_abi_tail(a, ty, 0);            // [end, base]
  emit_span(a);
  a.op(RETURN);
}

// ---------------------------------------------------------------------------------------
// Decoding from the call data

void Codegen::emit_calldata_word_check(Assembler& a, const Ty& ty) {
  // [word] -> [word], reverting unless it is a value of its type: a choice at most its last
  // variant's number (255 when it lists none).
  std::size_t variants = 0;
  for (const ir::IrChoice& choice : module_.choices) {
    if (choice.ty == ty) variants = choice.variants.size();
  }
  if (ty.is<Ty::Choice>() && variants != 0) {
    a.push_word(variants - 1);
    a.op(DUP2);
    a.op(GT);
    a.push_label(revert_);
    a.op(JUMPI);
  } else if (ty.is<Ty::Address>() || ty.is<Ty::Choice>()) {
    a.op(DUP1);
    a.push_bytes({static_cast<std::uint8_t>(ty.is<Ty::Address>() ? 0xA0 : 0x08)});
    a.op(SHR);
    a.push_label(revert_);
    a.op(JUMPI);
  } else if (ty.is<Ty::Bool>()) {
    a.push_bytes({0x01});
    a.op(DUP2);
    a.op(GT);
    a.push_label(revert_);
    a.op(JUMPI);
  }
}

void Codegen::emit_abi_word(Assembler& a, AbiSource source) {
  if (source == AbiSource::CallData) return a.op(CALLDATALOAD);
  // An answer is read through scratch word 0.
  a.push_bytes({0x20});
  a.op(SWAP1);
  a.push0();
  a.op(RETURNDATACOPY);
  a.push0();
  a.op(MLOAD);
}

void Codegen::emit_decode_value(Assembler& a, const Ty& ty, std::uint32_t depth, AbiSource source) {
  // [head position, area start] -> [value]: the head of a value of `ty` at `head position`
  // of the call data (or the answer), its offsets counted from `area start`. The data holds
  // the head.
  const std::uint8_t size = source == AbiSource::CallData ? CALLDATASIZE : RETURNDATASIZE;
  if (is_byte_string_type(ty) || ty.is<Ty::List>() || (abi_dynamic(ty) && record_of(module_.structs, ty))) {
    // The head is an offset from the area's start: the tail must lie in the data.
    emit_abi_word(a, source);
    emit_revert_if_above_limit(a);
    a.op(ADD);                        // [p]
    a.op(size);
    a.op(DUP2);
    a.push_bytes({0x20});
    a.op(ADD);
    a.op(GT);                         // p + 32 > size
    a.push_label(revert_);
    a.op(JUMPI);
    if (is_byte_string_type(ty)) {
      // The text decoder reads its head at a fixed position: here it is found at run time.
      return emit_decode_bytes_at(a, source);
    }
    if (const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr) {
      a.op(DUP1);                     // a tuple's offsets count from its own start
      return emit_decode_record(a, *record, depth, source);
    }
    const Ty* element = depth < kNestingLimit ? element_of(ty) : nullptr;
    if (element == nullptr) return;
    const std::uint64_t head = abi_head_size(*element);
    const AsmLabel loop = fresh_label(a, "__decode_list_");
    const AsmLabel done = fresh_label(a, "__decoded_list_");
    emit_calldata_length(a, head, source);  // [n, p]: every element head lies in the data
    a.op(DUP1);
    a.push_bytes({0x05});
    a.op(SHL);
    a.push_bytes({0x20});
    a.op(ADD);
    emit_alloc(a);                    // [r, n, p]
    a.op(DUP2);
    a.op(DUP2);
    a.op(MSTORE);
    a.op(SWAP2);
    a.push_bytes({0x20});
    a.op(ADD);                        // [start, n, r]
    a.push0();                        // [i, start, n, r]
    emit_loop_head(a, loop, done, 3);
    a.op(DUP2);                       // [start, i, start, n, r]
    a.op(DUP2);
    push_offset(a, head);
    a.op(MUL);
    a.op(DUP4);
    a.op(ADD);                        // [head_i, start, i, start, n, r]
    emit_decode_value(a, *element, depth + 1, source);  // [e, i, start, n, r]
    a.op(DUP2);
    a.push_bytes({0x05});
    a.op(SHL);
    a.op(DUP6);
    a.op(ADD);
    a.push_bytes({0x20});
    a.op(ADD);
    a.op(MSTORE);                     // [i, start, n, r]
    emit_loop_tail(a, loop);
    a.label_def(done);
    a.op(POP);
    a.op(POP);
    a.op(POP);                        // [r]
    return;
  }
  if (const ir::IrStruct* record = depth < kNestingLimit ? record_of(module_.structs, ty) : nullptr) {
    // A static tuple lies inline: its members' heads follow one another from the head.
    return emit_decode_record(a, *record, depth, source);
  }
  a.op(SWAP1);
  a.op(POP);
  emit_abi_word(a, source);
  emit_calldata_word_check(a, ty);
}

void Codegen::emit_decode_record(Assembler& a, const ir::IrStruct& record, std::uint32_t depth, AbiSource source) {
  // [head position, area start] -> [address of a new struct]; a dynamic tuple's members'
  // offsets count from its own start, which the caller passes as the area.
  a.op(DUP1);
  push_offset(a, abi_tuple_heads(record));
  a.op(ADD);
  a.op(source == AbiSource::CallData ? CALLDATASIZE : RETURNDATASIZE);
  a.op(LT);                           // size < head + its heads' size
  a.push_label(revert_);
  a.op(JUMPI);
  push_offset(a, 32 * static_cast<std::uint64_t>(record.fields.size()));
  emit_alloc(a);                      // [r, head, area]
  std::uint64_t offset = 0;
  for (std::size_t j = 0; j < record.fields.size(); ++j) {
    a.op(DUP3);
    a.op(DUP3);
    if (offset != 0) {
      push_offset(a, offset);
      a.op(ADD);
    }                                 // [head_j, area, r, head, area]
    emit_decode_value(a, record.fields[j].ty, depth + 1, source);  // [m, r, head, area]
    a.op(DUP2);
    if (j != 0) {
      push_offset(a, 32 * j);
      a.op(ADD);
    }
    a.op(MSTORE);
    offset += abi_head_size(record.fields[j].ty);
  }
  a.op(SWAP2);
  a.op(POP);
  a.op(POP);
}

void Codegen::emit_calldata_length(Assembler& a, std::uint64_t unit, AbiSource source) {
  // [p] -> [n, p]: the length word at `p` of the call data (or the answer), which holds that
  // word; reverts unless n ≤ 2^32 - 1 and the n items of `unit` bytes after it lie in it too.
  a.op(DUP1);
  emit_abi_word(a, source);
  emit_revert_if_above_limit(a);
  a.op(source == AbiSource::CallData ? CALLDATASIZE : RETURNDATASIZE);
  a.op(DUP2);
  if (unit != 1) {
    push_offset(a, unit);
    a.op(MUL);
  }
  a.op(DUP4);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(GT);
  a.push_label(revert_);
  a.op(JUMPI);
}

void Codegen::emit_decode_bytes_at(Assembler& a, AbiSource source) {
  // [p] -> [address]: the text or byte string whose length word is at `p` of the call data
  // (or the answer), which holds that word; its bytes must lie in it too.
  emit_calldata_length(a, 1, source);  // [n, p]
  a.op(DUP1);
  emit_new_bytes(a);                  // [r, n, p]
  a.op(SWAP2);
  a.push_bytes({0x20});
  a.op(ADD);                          // [p + 32, n, r]
  a.op(DUP3);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(source == AbiSource::CallData ? CALLDATACOPY : RETURNDATACOPY);  // [r]
}

}  // namespace zerlinth::evm
