#include "evm/codegen.h"

#include "evm/diag.h"
#include "evm/storage.h"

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

void Codegen::refuse(Assembler& a, const ir::Instr& instr) {
  diagnostics.push_back(diag::no_evm_lowering(instr.span, instr.opcode.debug()));
  a.push_label(revert_);
  a.op(JUMP);
}

bool Codegen::appended_only(ir::Value value) const { return scope_.appended.get(value.index) != 0; }

bool Codegen::refuse_unmaterialized(Assembler& a, const ir::Instr& instr, std::size_t first, std::size_t last) {
  for (std::size_t k = first; k < last && k < instr.operands.size(); ++k) {
    if (is_unmaterialized(instr.operands[k])) {
      diagnostics.push_back(diag::unmaterialized_operand(instr.span, instr.opcode.stable_name()));
      a.push_label(revert_);
      a.op(JUMP);
      return true;
    }
  }
  return false;
}

bool Codegen::refuse_ciphertext_operand(Assembler& a, const ir::Instr& instr) {
  switch (instr.opcode.kind()) {
    case K::Add:
    case K::AddChecked:
    case K::Sub:
    case K::SubChecked:
    case K::Mul:
    case K::MulChecked:
    case K::Div:
    case K::Mod:
    case K::SignedNeg:
    case K::TimeAdd:
    case K::TimeSub:
    case K::DurationAdd:
    case K::DurationSub:
    case K::DurationScale:
    case K::Eq:
    case K::Ne:
    case K::Lt:
    case K::Gt:
    case K::Le:
    case K::Ge:
    case K::LogicalAnd:
    case K::LogicalOr:
    case K::LogicalNot:
    case K::BitAnd:
    case K::BitOr:
    case K::BitXor:
    case K::BitNot:
    case K::ShiftLeft:
    case K::ShiftRight: break;
    default: return false;
  }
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
  if (refuse_ciphertext_operand(a, instr)) return;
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
      if (refuse_unmaterialized(a, instr, 0, 2)) return;
      return two(EQ);
    case K::Ne:
      if (refuse_unmaterialized(a, instr, 0, 2)) return;
      return two_not(EQ);
    case K::Lt: return two(LT);
    case K::Gt: return two(GT);
    case K::Le: return two_not(GT);
    case K::Ge: return two_not(LT);
    case K::LogicalNot:
      load_operand(a, instr.operands[0]);
      return simple(ISZERO);
    case K::AddChecked:
    case K::SubChecked:
    case K::MulChecked:
    case K::TimeAdd:
    case K::TimeSub:
    case K::DurationAdd:
    case K::DurationSub:
    case K::DurationScale: return binop_checked(a, instr);
    case K::MLoad:
      load_operand(a, instr.operands[0]);
      return simple(MLOAD);
    case K::MStore:
      load_operand(a, instr.operands[1]);
      load_operand(a, instr.operands[0]);
      a.op(MSTORE);
      return;
    case K::SLoad:
    case K::SStore:
    case K::MapGet:
    case K::MapSet:
    case K::MapDelete:
    case K::ListAppend:
    case K::ListGet:
    case K::ListSet:
    case K::ListLength:
    case K::StructGet:
    case K::StructSet: return emit_storage_instr(a, instr);
    case K::StructNew: {
      // A struct is only ever built to be appended to a list, which stores its fields directly.
      if (!instr.result || scope_.use_counts.get(instr.result->index) != 1 || !appended_only(*instr.result)) {
        return refuse(a, instr);
      }
      a.push0();
      return mstore_result(a, instr);
    }
    case K::Keccak:
      if (refuse_unmaterialized(a, instr, 0, instr.operands.size())) return;
      return emit_hash(a, instr);
    case K::AbiDecode:
      load_operand(a, instr.operands[0]);
      return mstore_result(a, instr);
    case K::AbiPack:
      // The packed form of one word is the word; of nothing, the empty string (0 like every
      // byte string); of more, a byte string this release cannot build.
      if (instr.operands.size() > 1) return refuse(a, instr);
      if (instr.operands.empty()) {
        a.push0();
      } else {
        load_operand(a, instr.operands[0]);
      }
      return mstore_result(a, instr);
    case K::FheEncryptTrivial:
    case K::FheEncryptFresh:
    case K::FheAdd:
    case K::FheSub:
    case K::FheMul:
    case K::FheCmpEq:
    case K::FheCmpNe:
    case K::FheCmpLt:
    case K::FheCmpLe:
    case K::FheCmpGt:
    case K::FheCmpGe:
    case K::FheAnd:
    case K::FheOr:
    case K::FheNot:
    case K::FheSelect:
    case K::FheBootstrap:
    case K::FheCiphertextHash:
    case K::ZkVerify:
    case K::ZkNullifier:
    case K::VdfEval:
    case K::VdfVerify:
    case K::PqVerifyDilithium:
    case K::PqHybridVerify:
    case K::PqRand:
    case K::KyberEncrypt:
    case K::KyberDecrypt:
    case K::AmnesiaBegin:
    case K::AmnesiaSubmitShare:
    case K::AmnesiaFinalize:
    case K::DestructionProof:
    case K::RevealDecrypt: return emit_precompile_call(a, instr);
    case K::Emit: return emit_log(a, instr);
    case K::Transfer: return emit_transfer(a, instr);
    case K::IsCallerSender:
      a.op(ORIGIN);
      a.op(CALLER);
      return simple(EQ);
    case K::CallerMatchesPrincipal:
    case K::BuiltinPredicateCall: {
      const BuiltinPredicate* predicate = instr.opcode.predicate();
      diagnostics.push_back(diag::unlowered_builtin_predicate(
          instr.span, predicate != nullptr ? std::string(predicate->name()) : "<unknown principal>"));
      a.push_label(revert_);
      a.op(JUMP);
      return;
    }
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

    // No lowering gives these their meaning: some have no EVM form in this release, others
    // would compute something else (a concatenation as a sum, Blake2 as Keccak, a slice,
    // length or membership test as 0).
    case K::MapHas:
    case K::MapLength:
    case K::MapKeys:
    case K::MapValues:
    case K::ListSlice:
    case K::ListFirst:
    case K::ListLast:
    case K::ListArgMax:
    case K::ListArgMin:
    case K::PqInsert:
    case K::PqPop:
    case K::PqTopKey:
    case K::PqTopValue:
    case K::PqLength:
    case K::ChoiceMatch:
    case K::TextConcat:
    case K::BytesConcat:
    case K::ListConcat:
    case K::BytesLength:
    case K::TextLength:
    case K::Blake2:
    case K::Hmac:
    case K::AbiEncode:
    case K::ZkProofPayload:
    case K::ShamirSplit:
    case K::ShamirReconstruct:
    case K::VdfLock:
    case K::VdfUnlock: return refuse(a, instr);
  }
}

}  // namespace zerlinth::evm
