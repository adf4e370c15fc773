#include <algorithm>

#include "evm/diag.h"
#include "evm/generator.h"
#include "ir/opcode_table.h"

namespace zerlinth::evm {
namespace {

using K = ir::Opcode::Kind;

// The opcodes whose lowering makes a text or byte-string object when their result is one.
bool makes_byte_string(const ir::Instr& instr) {
  switch (instr.opcode.kind()) {
    case K::SLoad:
    case K::MapGet:
    case K::ListGet:
    case K::StructGet:
    case K::ListFirst:
    case K::ListLast:
    case K::TextConcat:
    case K::BytesConcat:
    case K::ListSlice:
    case K::LoadMsgData:
    case K::AbiEncode:
    case K::AbiPack:
    case K::Coerce:
    case K::ExternalCall: return true;
    default: return false;
  }
}

// The opcodes that take a text or byte-string operand as an object.
bool takes_byte_string(const ir::Instr& instr, std::size_t operand) {
  // A precompile or helper receives the ABI encoding of its operands.
  if (ir::opcode_info(instr.opcode.kind()).lowering == ir::Lowering::Precompile) return true;
  switch (instr.opcode.kind()) {
    case K::Eq:
    case K::Ne:
    case K::TextEquals:
    case K::TextConcat:
    case K::BytesConcat:
    case K::TextLength:
    case K::BytesLength:
    case K::Keccak:
    case K::AbiDecode:
    case K::AbiEncode:
    case K::AbiPack:
    case K::Emit:
    case K::SStore:
    case K::Coerce:
    case K::ExternalCall:
    case K::TryCall: return true;
    case K::MapGet:
    case K::MapDelete: return operand == 1;
    case K::MapSet: return operand >= 1;
    case K::ListAppend: return operand == 1;
    case K::ListSlice:
    case K::Sha256: return operand == 0;
    case K::VerifyEcdsa: return operand == 1;
    // A struct member or list element holding a text holds its address.
    case K::StructNew: return true;
    case K::ListSet: return operand == 2;
    case K::StructSet: return operand == 1;
    default: return false;
  }
}

// What the user wrote, in their words, for an opcode that cannot take or make a text or byte
// string in this release.
std::string_view byte_string_use_words(K kind) {
  switch (kind) {
    case K::StructNew:
    case K::StructGet:
    case K::StructSet: return "this struct member holding a text or byte string";
    case K::ListFirst:
    case K::ListLast:
    case K::ListConcat: return "a list of texts or byte strings";
    case K::ListSlice: return "a slice of a text";
    case K::KyberEncrypt:
    case K::KyberDecrypt:
    case K::ZkProofPayload: return "a byte string answered by a built-in primitive";
    case K::FheEncryptTrivial:
    case K::FheEncryptFresh: return "an encrypted text or byte string";
    case K::Transfer: return "a transfer with a text or byte-string operand";
    default: return "this use of a text or byte string";
  }
}

}  // namespace

bool Codegen::is_byte_string_type(const types::Ty& ty) {
  return ty.is<types::Ty::Text>() || ty.is<types::Ty::Bytes>() || ty.is<types::Ty::PqKey>();
}

bool Codegen::holds_bytes(ir::Value value) const {
  if (const ir::IrConstant* constant = as_const(value)) {
    if (constant->get_if<ir::IrConstant::Text>() != nullptr) return true;
  }
  auto ty = scope_.fn->value_types.find(value);
  return ty != scope_.fn->value_types.end() && is_byte_string_type(ty->second);
}

bool Codegen::needs_heap(const ir::IrFunction& fn) const {
  // Texts, byte strings, and the structs and lists that are copied, built or passed whole.
  auto held_whole = [](const types::Ty& ty) {
    if (is_byte_string_type(ty) || is_record(ty) || ty.is<types::Ty::List>()) return true;
    const auto* map = ty.get_if<types::Ty::Map>();
    return map != nullptr && (is_byte_string_type(map->value) || is_aggregate(map->value));
  };
  if (fn.ret && held_whole(*fn.ret)) return true;
  for (const ir::IrParam& param : fn.params) {
    if (held_whole(param.ty)) return true;
  }
  auto byte_string = [&](ir::Value value) {
    auto ty = fn.value_types.find(value);
    return ty != fn.value_types.end() && held_whole(ty->second);
  };
  for (const auto& [value, info] : fn.values) {
    const auto* constant = info.get_if<ir::ValueInfo::Const>();
    if (constant != nullptr && constant->constant->get_if<ir::IrConstant::Text>() != nullptr) return true;
    if (byte_string(value)) return true;
  }
  for (const ir::IrBlock& block : fn.blocks) {
    for (ir::Value param : block.params) {
      if (byte_string(param)) return true;
    }
    for (const ir::Instr& instr : block.instrs) {
      if (instr.result && byte_string(*instr.result)) return true;
    }
  }
  return false;
}

AsmLabel Codegen::fresh_label(Assembler& a, std::string_view prefix) {
  return a.label(std::string(prefix) + scope_.tag + "_" + std::to_string(unnamed_labels_++));
}

void Codegen::emit_heap_init(Assembler& a) {
  push_offset(a, scope_.heap_start);
  push_offset(a, scope_.free_pointer);
  a.op(MSTORE);
}

void Codegen::emit_alloc(Assembler& a) {
  push_offset(a, scope_.free_pointer);
  a.op(MLOAD);    // [p, size]
  a.op(SWAP1);    // [size, p]
  a.op(DUP2);
  a.op(ADD);      // [p + size, p]
  push_offset(a, scope_.free_pointer);
  a.op(MSTORE);   // [p]
}

void Codegen::emit_round_up32(Assembler& a) {
  a.push_bytes({0x1F});
  a.op(ADD);
  a.push_bytes({0x05});
  a.op(SHR);
  a.push_bytes({0x05});
  a.op(SHL);
}

void Codegen::emit_new_bytes(Assembler& a) {
  a.op(DUP1);
  emit_round_up32(a);  // [c, n]
  a.push_bytes({0x20});
  a.op(ADD);           // [c + 32, n]
  a.op(DUP1);
  emit_alloc(a);       // [p, c + 32, n]
  a.op(SWAP1);
  a.op(DUP2);
  a.op(ADD);           // [p + c + 32, p, n]
  a.push_bytes({0x20});
  a.op(SWAP1);
  a.op(SUB);           // [p + c, p, n]: the last word, which holds the padding
  a.push0();
  a.op(SWAP1);
  a.op(MSTORE);        // [p, n]
  a.op(SWAP1);
  a.op(DUP2);
  a.op(MSTORE);        // [p]
}

void Codegen::emit_copy_words(Assembler& a) {
  const AsmLabel loop = fresh_label(a, "__copy_");
  const AsmLabel done = fresh_label(a, "__copied_");
  a.push0();           // [i, dst, src, n]
  a.label_def(loop);
  a.op(DUP4);
  a.op(DUP2);
  a.op(LT);
  a.op(ISZERO);
  a.push_label(done);
  a.op(JUMPI);
  a.op(DUP3);
  a.op(DUP2);
  a.op(ADD);
  a.op(MLOAD);         // [word, i, dst, src, n]
  a.op(DUP3);
  a.op(DUP3);
  a.op(ADD);
  a.op(MSTORE);        // [i, dst, src, n]
  a.push_bytes({0x20});
  a.op(ADD);
  a.push_label(loop);
  a.op(JUMP);
  a.label_def(done);
  for (int i = 0; i < 4; ++i) a.op(POP);
}

void Codegen::materialize_bytes(Assembler& a, std::span<const std::uint8_t> bytes) {
  a.push_word(bytes.size());
  emit_new_bytes(a);  // [p]
  for (std::size_t at = 0; at < bytes.size(); at += 32) {
    std::vector<std::uint8_t> chunk(32, 0);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min<std::size_t>(32, bytes.size() - at),
                chunk.begin());
    a.push_bytes(chunk);
    a.op(DUP2);
    push_offset(a, 32 + at);
    a.op(ADD);
    a.op(MSTORE);
  }
}

void Codegen::hold_constants(Assembler& a, const std::vector<ir::Value>& values) {
  for (ir::Value value : values) {
    if (as_const(value) == nullptr || !holds_bytes(value) || scope_.held.get(value.index) != 0) continue;
    load_operand(a, value);
    push_value_slot(a, value);
    a.op(MSTORE);
    scope_.held.at(value.index) = 1;
  }
}

void Codegen::release_constants(const std::vector<ir::Value>& values) {
  for (ir::Value value : values) {
    if (scope_.held.get(value.index) != 0) scope_.held.at(value.index) = 0;
  }
}

void Codegen::emit_bytes_equal(Assembler& a, const ir::Instr& instr, bool negate) {
  // Equal lengths and bytes exactly when the hashes of length and bytes are equal.
  for (ir::Value operand : {instr.operands[0], instr.operands[1]}) {
    load_operand(a, operand);
    a.op(DUP1);
    a.op(MLOAD);
    a.push_bytes({0x20});
    a.op(ADD);
    a.op(SWAP1);
    a.op(KECCAK256);
  }
  a.op(EQ);
  if (negate) a.op(ISZERO);
  mstore_result(a, instr);
}

void Codegen::emit_concat(Assembler& a, const ir::Instr& instr) {
  const std::uint64_t left = temp(0);
  const std::uint64_t right = temp(1);
  load_operand(a, instr.operands[0]);
  push_offset(a, left);
  a.op(MSTORE);
  load_operand(a, instr.operands[1]);
  push_offset(a, right);
  a.op(MSTORE);
  auto length_of = [&](std::uint64_t word) {
    push_offset(a, word);
    a.op(MLOAD);
    a.op(MLOAD);
  };
  auto data_of = [&](std::uint64_t word) {
    push_offset(a, word);
    a.op(MLOAD);
    a.push_bytes({0x20});
    a.op(ADD);
  };
  length_of(left);
  length_of(right);
  a.op(ADD);
  emit_new_bytes(a);  // [r]
  // The left bytes, then the right ones after them: the right copy's padding is the result's.
  length_of(left);
  data_of(left);
  a.op(DUP3);
  a.push_bytes({0x20});
  a.op(ADD);          // [r + 32, left data, left length, r]
  emit_copy_words(a);
  length_of(right);
  data_of(right);
  length_of(left);
  a.op(DUP4);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);          // [r + 32 + left length, right data, right length, r]
  emit_copy_words(a);
  mstore_result(a, instr);
}

void Codegen::emit_bytes_hash(Assembler& a, const ir::Instr& instr) {
  if (instr.operands.size() == 1) {
    load_operand(a, instr.operands[0]);
    emit_bytes_digest(a);
    return mstore_result(a, instr);
  }
  // The operands in order at the free pointer, which does not move: a text or byte string as
  // its bytes, a word as its 32 bytes.
  hold_constants(a, instr.operands);
  push_offset(a, scope_.free_pointer);
  a.op(MLOAD);
  a.op(DUP1);  // [cursor, start]
  for (ir::Value operand : instr.operands) {
    load_operand(a, operand);
    if (!holds_bytes(operand)) {
      a.op(DUP2);
      a.op(MSTORE);
      a.push_bytes({0x20});
      a.op(ADD);
      continue;
    }
    a.op(DUP1);
    a.op(MLOAD);   // [n, p, cursor, start]
    a.op(DUP1);
    a.op(SWAP2);
    a.push_bytes({0x20});
    a.op(ADD);     // [p + 32, n, n, cursor, start]
    a.op(DUP4);
    emit_copy_words(a);
    a.op(ADD);     // [cursor + n, start]
  }
  release_constants(instr.operands);
  emit_span(a);
  a.op(KECCAK256);
  mstore_result(a, instr);
}

void Codegen::emit_bytes_digest(Assembler& a) {
  a.op(DUP1);
  a.op(MLOAD);
  a.op(SWAP1);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(KECCAK256);
}

void Codegen::emit_span(Assembler& a) {
  a.op(DUP2);
  a.op(SWAP1);
  a.op(SUB);
  a.op(SWAP1);
}

bool Codegen::byte_string_mismatch(const ir::Instr& instr) const {
  const bool result = instr.result && holds_bytes(*instr.result);
  auto field_holds_bytes = [&] {
    const ir::IrField* field = slots_.field_of(*instr.opcode.global());
    return field != nullptr && is_byte_string_type(field->ty);
  };
  switch (instr.opcode.kind()) {
    // A conversion keeps a value as it is: between a byte string and a word it would change it.
    case K::Coerce: return instr.result && result != holds_bytes(instr.operands[0]);
    case K::Eq:
    case K::Ne:
    case K::TextEquals: return holds_bytes(instr.operands[0]) != holds_bytes(instr.operands[1]);
    case K::SLoad: return instr.result && result != field_holds_bytes();
    case K::SStore: return holds_bytes(instr.operands[0]) != field_holds_bytes();
    // An entry, element or member agrees with its container's type.
    case K::MapGet:
    case K::ListGet:
    case K::StructGet: {
      std::optional<types::Ty> entry = entry_type(instr);
      return entry && instr.result && result != is_byte_string_type(*entry);
    }
    case K::MapSet:
    case K::ListSet:
    case K::StructSet: {
      std::optional<types::Ty> entry = entry_type(instr);
      return entry && holds_bytes(instr.operands.back()) != is_byte_string_type(*entry);
    }
    // Bytes are sliced; a text sliced by bytes could cut a character in two.
    case K::ListSlice: return scope_.fn->type_of(instr.operands[0]).is<types::Ty::Text>();
    default: return false;
  }
}

bool Codegen::refuse_byte_string_use(Assembler& a, const ir::Instr& instr) {
  // A value and the place it goes agree on being a byte string: a word taken for one (or the
  // reverse) would be read as a memory address.
  bool refused = byte_string_mismatch(instr) || (instr.result && holds_bytes(*instr.result) && !makes_byte_string(instr));
  for (std::size_t k = 0; !refused && k < instr.operands.size(); ++k) {
    refused = holds_bytes(instr.operands[k]) && !takes_byte_string(instr, k);
  }
  if (!refused) return false;
  diagnostics.push_back(diag::byte_string_unsupported(instr.span, byte_string_use_words(instr.opcode.kind())));
  a.push_label(revert_);
  a.op(JUMP);
  return true;
}

void Codegen::emit_bytes_slice(Assembler& a, const ir::Instr& instr) {
  // [start, end) of a byte string: reverts unless start <= end <= length.
  load_operand(a, instr.operands[2]);
  load_operand(a, instr.operands[1]);
  a.op(DUP2);
  a.op(DUP2);
  a.op(GT);             // start > end
  a.push_label(revert_);
  a.op(JUMPI);          // [start, end]
  load_operand(a, instr.operands[0]);
  a.op(MLOAD);
  a.op(DUP3);
  a.op(GT);             // end > length
  a.push_label(revert_);
  a.op(JUMPI);
  a.op(SWAP1);
  a.op(DUP2);
  a.op(SWAP1);
  a.op(SUB);            // [n = end - start, start]
  a.op(DUP1);
  emit_new_bytes(a);    // [r, n, start]
  a.op(SWAP2);
  load_operand(a, instr.operands[0]);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);            // [source, n, r]
  a.op(DUP2);
  a.op(SWAP1);          // [source, n, n, r]
  a.op(DUP4);
  a.push_bytes({0x20});
  a.op(ADD);            // [r + 32, source, n, n, r]
  emit_copy_words(a);   // [n, r]
  // The copy ran on in whole words past the slice: its padding is cleared.
  a.push0();
  a.op(SWAP1);
  a.op(DUP3);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MSTORE);         // [r]
  mstore_result(a, instr);
}

}  // namespace zerlinth::evm
