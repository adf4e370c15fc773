#include "evm/generator.h"

// The standard library's functions over byte strings: `encode` and `abi_pack`, and the EVM's
// own SHA-256 and signature-recovery precompiles.

namespace zerlinth::evm {

void Codegen::emit_abi_encode(Assembler& a, const ir::Instr& instr, bool packed) {
  hold_constants(a, instr.operands);
  push_offset(a, scope_.free_pointer);
  a.op(MLOAD);          // [p]
  a.op(DUP1);
  a.push_bytes({0x20});
  a.op(ADD);            // [cursor, p]
  if (!packed) {
    emit_encode_tuple(a, instr.operands);  // [end, base, p]
    a.op(SWAP1);
    a.op(POP);
  } else {
    for (ir::Value operand : instr.operands) {
      load_operand(a, operand);
      if (holds_bytes(operand)) {
        a.op(DUP1);
        a.op(MLOAD);    // [n, q, cursor, p]
        a.op(DUP1);
        a.op(SWAP2);
        a.push_bytes({0x20});
        a.op(ADD);
        a.op(DUP4);     // [cursor, q + 32, n, n, cursor, p]
        emit_copy_words(a);
        a.op(ADD);
        continue;
      }
      // A word takes the bytes of its type: an address 20, a bool or choice 1, the rest 32.
      const types::Ty ty = scope_.fn->type_of(operand);
      const std::uint32_t width = ty.is<types::Ty::Address>()                                   ? 20
                                  : ty.is<types::Ty::Bool>() || ty.is<types::Ty::Choice>() ? 1
                                                                                             : 32;
      if (width < 32) {
        a.push_u32(256 - 8 * width);
        a.op(SHL);
      }
      a.op(DUP2);
      a.op(MSTORE);
      a.push_u32(width);
      a.op(ADD);
    }
    // The padding after the bytes is cleared.
    a.push0();
    a.op(DUP2);
    a.op(MSTORE);
  }
  // [end, p]: the length before the bytes, and the pointer past them, rounded to a word.
  a.op(DUP2);
  a.op(DUP2);
  a.op(SUB);
  a.push_bytes({0x20});
  a.op(SWAP1);
  a.op(SUB);            // [n, end, p]
  a.op(DUP3);
  a.op(MSTORE);         // [end, p]
  a.op(DUP2);
  a.op(SWAP1);
  a.op(SUB);
  emit_round_up32(a);
  a.op(DUP2);
  a.op(ADD);
  push_offset(a, scope_.free_pointer);
  a.op(MSTORE);         // [p]
  release_constants(instr.operands);
  mstore_result(a, instr);
}

void Codegen::emit_sha256(Assembler& a, const ir::Instr& instr) {
  // The SHA-256 precompile (0x02) over the exact bytes; its answer lands in scratch word 0.
  load_operand(a, instr.operands[0]);
  a.push_bytes({0x20});
  a.push0();
  a.op(DUP3);
  a.op(MLOAD);
  a.op(DUP4);
  a.push_bytes({0x20});
  a.op(ADD);            // [data, n, 0, 0x20, b]
  a.push_bytes({0x02});
  a.op(GAS);
  a.op(STATICCALL);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  a.op(POP);
  a.push0();
  a.op(MLOAD);
  mstore_result(a, instr);
}

void Codegen::emit_verify_ecdsa(Assembler& a, const ir::Instr& instr) {
  // True when the 65-byte signature r ‖ s ‖ v of the hash recovers the signer: false for
  // another length, an s in the upper half of the curve order (the malleable twin), a v
  // other than 27/28 (or 0/1), or a recovered address that differs or is zero.
  static constexpr std::uint8_t kHalfOrder[] = {
      0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x5D, 0x57, 0x6E, 0x73, 0x57, 0xA4, 0x50, 0x1D, 0xDF, 0xE9, 0x2F, 0x46, 0x68, 0x1B, 0x20, 0xA0};
  const AsmLabel bad_length = fresh_label(a, "__ecdsa_length_");
  const AsmLabel high_s = fresh_label(a, "__ecdsa_high_s_");
  const AsmLabel done = fresh_label(a, "__ecdsa_done_");
  load_operand(a, instr.operands[1]);
  a.op(DUP1);
  a.op(MLOAD);
  a.push_bytes({0x41});
  a.op(EQ);
  a.op(ISZERO);
  a.push_label(bad_length);
  a.op(JUMPI);          // [sig]
  a.op(DUP1);
  a.push_bytes({0x40});
  a.op(ADD);
  a.op(MLOAD);          // [s, sig]: r, s and v follow the length word
  a.push_bytes(kHalfOrder);
  a.op(DUP2);
  a.op(GT);
  a.push_label(high_s);
  a.op(JUMPI);
  a.op(DUP2);
  a.push_bytes({0x60});
  a.op(ADD);
  a.op(MLOAD);
  a.push_bytes({0xF8});
  a.op(SHR);            // [v, s, sig]
  a.op(DUP1);
  a.push_bytes({0x1B});
  a.op(GT);
  a.push_bytes({0x1B});
  a.op(MUL);
  a.op(ADD);            // [v (0/1 as 27/28), s, sig]
  load_operand(a, instr.operands[0]);
  a.push0();
  a.op(MSTORE);
  a.push_bytes({0x20});
  a.op(MSTORE);
  a.push_bytes({0x60});
  a.op(MSTORE);         // [sig]
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MLOAD);
  a.push_bytes({0x40});
  a.op(MSTORE);         // []
  a.push_bytes({0x20});
  a.push0();
  a.push_bytes({0x80});
  a.push0();
  a.push_bytes({0x01});
  a.op(GAS);
  a.op(STATICCALL);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  // No answer (no key recovers) leaves the hash at word 0: the answer's size decides.
  a.op(RETURNDATASIZE);
  a.push_bytes({0x20});
  a.op(EQ);
  a.push0();
  a.op(MLOAD);
  a.op(DUP1);
  a.op(ISZERO);
  a.op(ISZERO);
  a.op(SWAP1);
  load_operand(a, instr.operands[2]);
  a.op(EQ);
  a.op(AND);
  a.op(AND);
  a.push_label(done);
  a.op(JUMP);
  a.label_def(high_s);  // [s, sig]
  a.op(POP);
  a.label_def(bad_length);  // [sig]
  a.op(POP);
  a.push0();
  a.label_def(done);    // [result]
  mstore_result(a, instr);
}

}  // namespace zerlinth::evm
