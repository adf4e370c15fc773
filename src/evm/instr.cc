#include "evm/generator.h"

#include "evm/diag.h"
#include "evm/storage.h"
#include "ir/opcode_table.h"

namespace zerlinth::evm {
namespace {

using K = ir::Opcode::Kind;

}  // namespace

void Codegen::binop(Assembler& a, const ir::Instr& instr, std::uint8_t op) {
  // The second operand goes first, so the first is on top: SUB, DIV, LT and GT then compute
  // first-op-second.
  load_operand(a, instr.operands[1]);
  load_operand(a, instr.operands[0]);
  a.op(op);
}

void Codegen::binop_swapped(Assembler& a, const ir::Instr& instr, std::uint8_t op) {
  load_operand(a, instr.operands[0]);
  load_operand(a, instr.operands[1]);
  a.op(op);
}

void Codegen::binop_checked(Assembler& a, const ir::Instr& instr) {
  const ir::Value first = instr.operands[0];
  const ir::Value second = instr.operands[1];
  switch (instr.opcode.kind()) {
    case K::AddChecked:
    case K::TimeAdd:
    case K::DurationAdd:
      load_operand(a, second);
      load_operand(a, first);
      a.op(ADD);
      // The sum is smaller than the first operand exactly when the addition wrapped.
      a.op(DUP1);
      load_operand(a, first);
      a.op(GT);
      a.push_label(revert_);
      a.op(JUMPI);
      break;
    case K::SubChecked:
    case K::TimeSub:
    case K::DurationSub:
      load_operand(a, second);
      load_operand(a, first);
      a.op(LT);
      a.push_label(revert_);
      a.op(JUMPI);
      load_operand(a, second);
      load_operand(a, first);
      a.op(SUB);
      break;
    default: {
      // The product divided by the first operand gives back the second unless it wrapped; a
      // zero first operand skips the division.
      const AsmLabel ok = instr_label(a, "__mulok_", instr);
      load_operand(a, second);
      load_operand(a, first);
      a.op(MUL);
      load_operand(a, first);
      a.op(ISZERO);
      a.push_label(ok);
      a.op(JUMPI);
      a.op(DUP1);
      load_operand(a, first);
      a.op(SWAP1);
      a.op(DIV);
      load_operand(a, second);
      a.op(EQ);
      a.op(ISZERO);
      a.push_label(revert_);
      a.op(JUMPI);
      a.label_def(ok);
      break;
    }
  }
  mstore_result(a, instr);
}

void Codegen::binop_div_guarded(Assembler& a, const ir::Instr& instr, std::uint8_t op) {
  const ir::Value divisor = instr.operands[1];
  const ir::IrConstant* constant = as_const(divisor);
  const auto* integer = constant != nullptr ? constant->get_if<ir::IrConstant::Integer>() : nullptr;
  if (integer != nullptr && integer->value == 0) {
    diagnostics.push_back(diag::literal_zero_divisor(instr.span, op == DIV ? "division" : "remainder"));
  } else if (integer == nullptr) {
    load_operand(a, divisor);
    a.op(ISZERO);
    a.push_label(revert_);
    a.op(JUMPI);
  }
  binop(a, instr, op);
  mstore_result(a, instr);
}

void Codegen::refuse_unlowered(Assembler& a, const ir::Instr& instr) {
  // A principal or predicate in a guard has a message of its own: the guard would pass anyone.
  const ir::Opcode::Kind kind = instr.opcode.kind();
  if (kind != K::CallerMatchesPrincipal && kind != K::BuiltinPredicateCall) return refuse(a, instr);
  const BuiltinPredicate* predicate = instr.opcode.predicate();
  diagnostics.push_back(diag::unlowered_builtin_predicate(
      instr.span, predicate != nullptr ? std::string(predicate->name()) : "<unknown principal>"));
  a.push_label(revert_);
  a.op(JUMP);
}

void Codegen::refuse(Assembler& a, const ir::Instr& instr) {
  diagnostics.push_back(diag::no_evm_lowering(instr.span, instr.opcode.kind()));
  a.push_label(revert_);
  a.op(JUMP);
}

bool Codegen::appended_only(ir::Value value) const { return scope_.appended.get(value.index) != 0; }

bool Codegen::refuse_ciphertext_operand(Assembler& a, const ir::Instr& instr) {
  if (!ir::opcode_info(instr.opcode.kind()).has(ir::kPlaintextOnly)) return false;
  for (ir::Value operand : instr.operands) {
    auto ty = scope_.fn->value_types.find(operand);
    if (ty == scope_.fn->value_types.end() || !ty->second.is_ciphertext()) continue;
    diagnostics.push_back(diag::plaintext_op_on_ciphertext(instr.span, instr.opcode.stable_name()));
    a.push_label(revert_);
    a.op(JUMP);
    return true;
  }
  return false;
}

void Codegen::emit_instr(Assembler& a, const ir::Instr& instr) {
  // An instruction whose operand count does not fit its opcode was reported by validation;
  // it gets the revert stub rather than an out-of-range read here.
  ir::OperandCount count = instr.opcode.operand_count();
  if (instr.operands.size() < count.min || (count.max && instr.operands.size() > *count.max)) {
    refuse(a, instr);
    return;
  }
  if (refuse_ciphertext_operand(a, instr) || refuse_byte_string_use(a, instr) || refuse_aggregate_use(a, instr)) return;
  auto simple = [&](std::uint8_t op) {
    a.op(op);
    mstore_result(a, instr);
  };
  auto two = [&](std::uint8_t op) {
    binop(a, instr, op);
    mstore_result(a, instr);
  };
  auto two_not = [&](std::uint8_t op) {
    binop(a, instr, op);
    a.op(ISZERO);
    mstore_result(a, instr);
  };

  switch (ir::opcode_info(instr.opcode.kind()).lowering) {
    case ir::Lowering::Refused:
      return refuse_unlowered(a, instr);
    case ir::Lowering::Checked: return binop_checked(a, instr);
    case ir::Lowering::Storage: return emit_storage_instr(a, instr);
    case ir::Lowering::Precompile: return emit_precompile_call(a, instr);
    case ir::Lowering::Sequence: break;
  }
  switch (instr.opcode.kind()) {
    case K::Add: return two(ADD);
    case K::Sub: return two(SUB);
    case K::Mul: return two(MUL);
    case K::Div: return binop_div_guarded(a, instr, DIV);
    case K::Mod: return binop_div_guarded(a, instr, MOD);
    case K::SignedNeg:
      load_operand(a, instr.operands[0]);
      a.push0();
      return simple(SUB);
    case K::BitAnd:
    case K::LogicalAnd: return two(AND);
    case K::BitOr:
    case K::LogicalOr: return two(OR);
    case K::BitXor: return two(XOR);
    case K::ShiftLeft:
    case K::ShiftRight:
      // The shift amount (second operand) must be on top.
      binop_swapped(a, instr, instr.opcode.kind() == K::ShiftLeft ? SHL : SHR);
      return mstore_result(a, instr);
    case K::BitNot:
      load_operand(a, instr.operands[0]);
      return simple(NOT);
    case K::Eq:
    case K::TextEquals:
      if (holds_bytes(instr.operands[0]) || holds_bytes(instr.operands[1])) return emit_bytes_equal(a, instr, false);
      return two(EQ);
    case K::Ne:
      if (holds_bytes(instr.operands[0]) || holds_bytes(instr.operands[1])) return emit_bytes_equal(a, instr, true);
      return two_not(EQ);
    case K::TextLength:
    case K::BytesLength:
      if (!holds_bytes(instr.operands[0])) return refuse(a, instr);
      load_operand(a, instr.operands[0]);
      return simple(MLOAD);
    case K::TextConcat:
    case K::BytesConcat:
      // Only a text or byte string recorded as one is an object to concatenate.
      if (!scope_.heap || !holds_bytes(instr.operands[0]) || !holds_bytes(instr.operands[1])) return refuse(a, instr);
      return emit_concat(a, instr);
    case K::Lt: return two(LT);
    case K::Gt: return two(GT);
    case K::Le: return two_not(GT);
    case K::Ge: return two_not(LT);
    case K::LogicalNot:
      load_operand(a, instr.operands[0]);
      return simple(ISZERO);
    case K::MLoad:
      load_operand(a, instr.operands[0]);
      return simple(MLOAD);
    case K::MStore:
      load_operand(a, instr.operands[1]);
      load_operand(a, instr.operands[0]);
      a.op(MSTORE);
      return;
    case K::StructNew: return emit_struct_new(a, instr);
    case K::Keccak:
      if (any_byte_string(instr.operands)) return emit_bytes_hash(a, instr);
      return emit_hash(a, instr);
    case K::AbiDecode:
      load_operand(a, instr.operands[0]);
      if (holds_bytes(instr.operands[0])) {
        // A word from the first 32 bytes of a byte string, which must hold them.
        a.op(DUP1);
        a.op(MLOAD);
        a.push_bytes({0x20});
        a.op(GT);
        a.push_label(revert_);
        a.op(JUMPI);
        a.push_bytes({0x20});
        a.op(ADD);
        a.op(MLOAD);
      }
      return mstore_result(a, instr);
    case K::AbiEncode:
    case K::AbiPack:
      if (scope_.heap && instr.result && holds_bytes(*instr.result)) {
        return emit_abi_encode(a, instr, instr.opcode.kind() == K::AbiPack);
      }
      // Without a byte string to make: the packed form of one word is the word, of nothing 0.
      if (instr.opcode.kind() == K::AbiEncode || instr.operands.size() > 1) return refuse(a, instr);
      if (instr.operands.empty()) {
        a.push0();
      } else {
        load_operand(a, instr.operands[0]);
      }
      return mstore_result(a, instr);
    case K::Emit: return emit_log(a, instr);
    case K::Transfer: return emit_transfer(a, instr);
    case K::IsCallerSender:
      a.op(ORIGIN);
      a.op(CALLER);
      return simple(EQ);
    case K::LoadCaller:
    case K::LoadMsgSender: return simple(CALLER);
    case K::LoadNow:
    case K::LoadBlockTimestamp: return simple(TIMESTAMP);
    case K::LoadBlockNumber: return simple(NUMBER);
    case K::LoadMsgValue: return simple(CALLVALUE);
    case K::LoadThis: return simple(ADDRESS);
    case K::LoadChainId: return simple(CHAINID);
    case K::LoadDeployer:
      a.push_u32(kDeployerSlot);
      return simple(SLOAD);
    case K::LoadZeroAddress: a.push0(); return mstore_result(a, instr);
    case K::Assert:
      load_operand(a, instr.operands[0]);
      a.op(ISZERO);
      a.push_label(revert_);
      a.op(JUMPI);
      return;
    case K::AssertEncrypted: return emit_assert_encrypted(a, instr);
    case K::Coerce:
      load_operand(a, instr.operands[0]);
      return mstore_result(a, instr);
    case K::ExternalCall: return emit_external_call(a, instr);
    case K::TryCall: return emit_try_call(a, instr);
    case K::TryResult: return emit_try_result(a, instr);
    case K::TryReturn: return emit_try_return(a, instr);
    // A slice of a byte string is built from its bytes, of a list from its elements.
    case K::ListSlice:
      if (scope_.heap && holds_bytes(instr.operands[0])) return emit_bytes_slice(a, instr);
      return emit_list_build(a, instr);
    case K::ListConcat: return emit_list_build(a, instr);
    case K::LoadMsgData:
      // Every byte of the call data, selector included.
      if (!scope_.heap) return refuse(a, instr);
      a.op(CALLDATASIZE);
      a.op(DUP1);
      emit_new_bytes(a);  // [r, n]
      a.op(SWAP1);
      a.push0();
      a.op(DUP3);
      a.push_bytes({0x20});
      a.op(ADD);          // [r + 32, 0, n, r]
      a.op(CALLDATACOPY);
      return mstore_result(a, instr);
    case K::Sha256:
      if (!scope_.heap || !holds_bytes(instr.operands[0])) return refuse(a, instr);
      return emit_sha256(a, instr);
    case K::VerifyEcdsa:
      if (!scope_.heap || !holds_bytes(instr.operands[1])) return refuse(a, instr);
      return emit_verify_ecdsa(a, instr);

    // The sequence of every other opcode is above; the table sends the rest elsewhere.
    default: return refuse(a, instr);
  }
}

}  // namespace zerlinth::evm
