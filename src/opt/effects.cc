#include "opt/effects.h"

#include <array>

#include "opt/constant_fold.h"
#include "opt/helpers.h"

namespace zerlinth::opt {
namespace {

using ir::Opcode;

constexpr std::array<OpClass, Opcode::kCount> build_classes() {
  std::array<OpClass, Opcode::kCount> classes{};
  for (OpClass& c : classes) c = OpClass::Pure;
  auto set = [&](std::initializer_list<Opcode::Kind> kinds, OpClass c) {
    for (Opcode::Kind kind : kinds) classes[kind] = c;
  };
  // Checked arithmetic, guarded division, and the time arithmetic the back end checks.
  set({Opcode::AddChecked, Opcode::SubChecked, Opcode::MulChecked, Opcode::Div, Opcode::Mod, Opcode::TimeAdd,
       Opcode::TimeSub, Opcode::DurationAdd, Opcode::DurationSub, Opcode::DurationScale},
      OpClass::Guarded);
  set({Opcode::SLoad, Opcode::MLoad, Opcode::MapGet, Opcode::MapHas, Opcode::MapLength, Opcode::MapKeys,
       Opcode::MapValues, Opcode::ListLength, Opcode::ListSlice, Opcode::ListFirst, Opcode::ListLast, Opcode::ListArgMax,
       Opcode::ListArgMin, Opcode::StructGet, Opcode::LoadDeployer},
      OpClass::Read);
  set({Opcode::ListGet}, OpClass::ReadGuarded);
  set({Opcode::SStore, Opcode::MStore, Opcode::MapSet, Opcode::MapDelete, Opcode::ListAppend, Opcode::ListSet,
       Opcode::StructSet},
      OpClass::Write);
  // Every opcode lowered to a call of a precompile or helper, the external call, the native
  // transfer and the encrypted assertion.
  for (std::size_t kind = Opcode::FheEncryptTrivial; kind <= Opcode::FheCiphertextHash; ++kind) {
    classes[kind] = OpClass::Call;
  }
  set({Opcode::ZkVerify, Opcode::ZkNullifier, Opcode::VdfEval, Opcode::VdfVerify, Opcode::PqVerifyDilithium,
       Opcode::PqHybridVerify, Opcode::PqRand, Opcode::KyberEncrypt, Opcode::KyberDecrypt, Opcode::AmnesiaBegin,
       Opcode::AmnesiaSubmitShare, Opcode::AmnesiaFinalize, Opcode::DestructionProof, Opcode::RevealDecrypt,
       Opcode::AssertEncrypted, Opcode::Transfer, Opcode::ExternalCall},
      OpClass::Call);
  set({Opcode::Emit, Opcode::Assert}, OpClass::Observable);
  set({Opcode::PqInsert, Opcode::PqPop, Opcode::PqTopKey, Opcode::PqTopValue, Opcode::PqLength, Opcode::ShamirSplit,
       Opcode::ShamirReconstruct, Opcode::VdfLock, Opcode::VdfUnlock, Opcode::CallerMatchesPrincipal,
       Opcode::BuiltinPredicateCall},
      OpClass::Refused);
  return classes;
}

constexpr std::array<OpClass, Opcode::kCount> kClasses = build_classes();

static_assert(kClasses[Opcode::Add] == OpClass::Pure);
static_assert(kClasses[Opcode::FheBootstrap] == OpClass::Call);
static_assert(kClasses[Opcode::FheCiphertextHash] == OpClass::Call);
static_assert(kClasses[Opcode::ZkProofPayload] == OpClass::Pure);
static_assert(kClasses[Opcode::ExternalCall] == OpClass::Call);
static_assert(kClasses[Opcode::LoadNow] == OpClass::Pure);

// A divisor the back end emits no zero check for.
bool nonzero_integer(const ir::IrFunction& function, ir::Value value) {
  const ir::IrConstant* constant = constant_of(function, value);
  const auto* integer = constant ? constant->get_if<ir::IrConstant::Integer>() : nullptr;
  return integer && integer->value != 0;
}

}  // namespace

OpClass op_class(Opcode::Kind kind) {
  return kClasses[kind];
}

OpClass class_of(const ir::Instr& instr) {
  const Opcode::Kind kind = instr.opcode.kind();
  if (kind == Opcode::AbiEncode && instr.metadata.stdlib_call) {
    const auto* function = std::get_if<ir::StdlibCall::Function>(&instr.metadata.stdlib_call->call);
    if (!function || function->function != zerlinth::StdlibFnKind::Encode) return OpClass::Call;
  }
  return op_class(kind);
}

bool may_change_state(const ir::Instr& instr) {
  switch (class_of(instr)) {
    case OpClass::Write:
    case OpClass::Call:
    case OpClass::Refused:
      return true;
    case OpClass::Pure:
    case OpClass::Guarded:
    case OpClass::Read:
    case OpClass::ReadGuarded:
    case OpClass::Observable:
      return false;
  }
  return true;
}

bool removable_when_unused(const ir::IrFunction& function, const ir::Instr& instr) {
  const Opcode::Kind kind = instr.opcode.kind();
  switch (class_of(instr)) {
    case OpClass::Pure:
    case OpClass::Read:
      return true;
    case OpClass::Guarded:
      if (kind == Opcode::AddChecked || kind == Opcode::SubChecked || kind == Opcode::MulChecked) {
        // Constants that fold cannot overflow at run time either.
        return constant_fold::evaluate(function, instr).has_value();
      }
      if (kind == Opcode::Div || kind == Opcode::Mod) {
        return instr.operands.size() == 2 && nonzero_integer(function, instr.operands[1]);
      }
      return false;
    case OpClass::ReadGuarded:
    case OpClass::Write:
    case OpClass::Call:
    case OpClass::Observable:
    case OpClass::Refused:
      return false;
  }
  return false;
}

}  // namespace zerlinth::opt
