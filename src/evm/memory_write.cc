// Writes into a struct or list held in memory (a local or a parameter). A value in memory is
// never changed after it is built, since other locals may hold the same address: a write
// builds a copy that differs in the member or element written, and the local takes the copy.
#include "evm/generator.h"
#include "evm/storage.h"

namespace zerlinth::evm {

using K = ir::Opcode::Kind;

void Codegen::emit_memory_write(Assembler& a, const ir::Instr& instr) {
  if (!scope_.heap || !instr.result) return refuse_aggregate(a, instr, "a write into a local struct or list");
  const ir::Value old = instr.operands[0];
  const ir::Value value = instr.operands.back();
  if (instr.opcode.kind() == K::StructSet) {
    const ir::IrStruct* record = record_of(module_.structs, container_type(old));
    const std::uint32_t j = *instr.opcode.field_index();
    if (record == nullptr || j >= record->fields.size()) return refuse(a, instr);
    const std::uint64_t words = record->fields.size();
    push_offset(a, 32 * words);
    emit_alloc(a);  // [p]
    for (std::uint64_t k = 0; k < words; ++k) {
      if (k == j) {
        load_operand(a, value);
      } else {
        load_operand(a, old);
        if (k != 0) {
          push_offset(a, 32 * k);
          a.op(ADD);
        }
        a.op(MLOAD);
      }
      a.op(DUP2);
      if (k != 0) {
        push_offset(a, 32 * k);
        a.op(ADD);
      }
      a.op(MSTORE);
    }
    return mstore_result(a, instr);
  }
  // A list: its length word and its elements are copied, then element i is replaced; an index
  // past the end reverts.
  const ir::Value index = instr.operands[1];
  load_operand(a, old);
  a.op(MLOAD);  // [n]
  load_operand(a, index);
  a.op(DUP2);
  a.op(GT);  // n > i
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  a.op(DUP1);
  a.push_bytes({0x01});
  a.op(ADD);
  a.push_bytes({0x05});
  a.op(SHL);
  emit_alloc(a);  // [p, n]
  a.op(SWAP1);
  a.push_bytes({0x01});
  a.op(ADD);      // [n + 1, p]: the words to copy, the length's included
  a.push0();      // [k, n + 1, p]
  const AsmLabel loop = instr_label(a, "__mw_loop_", instr);
  const AsmLabel done = instr_label(a, "__mw_done_", instr);
  emit_loop_head(a, loop, done, 2);
  a.op(DUP1);
  a.push_bytes({0x05});
  a.op(SHL);      // [32k, k, n + 1, p]
  a.op(DUP1);
  load_operand(a, old);
  a.op(ADD);
  a.op(MLOAD);    // [old word k, 32k, k, n + 1, p]
  a.op(SWAP1);
  a.op(DUP5);
  a.op(ADD);
  a.op(MSTORE);   // [k, n + 1, p]
  emit_loop_tail(a, loop);
  a.label_def(done);
  a.op(POP);
  a.op(POP);      // [p]
  load_operand(a, value);
  load_operand(a, index);
  a.push_bytes({0x05});
  a.op(SHL);
  a.op(DUP3);
  a.op(ADD);
  a.push_bytes({0x20});
  a.op(ADD);
  a.op(MSTORE);
  mstore_result(a, instr);
}

}  // namespace zerlinth::evm
