#include "ir/opcode.h"

#include <sstream>
#include <type_traits>

#include "support/overloaded.h"

namespace zerlinth::ir {
namespace {

using P = PayloadKind;
constexpr std::uint32_t N = kUnbounded;

// Indexed by variant number; the order is fixed because later stages dispatch on the numbers.
constexpr std::array<OpcodeInfo, Opcode::kCount> kOpcodes{{
    {"Add", 2, 2},  {"Sub", 2, 2}, {"Mul", 2, 2}, {"Div", 2, 2}, {"Mod", 2, 2}, {"SignedNeg", 1, 1},
    {"BitAnd", 2, 2}, {"BitOr", 2, 2}, {"BitXor", 2, 2}, {"ShiftLeft", 2, 2}, {"ShiftRight", 2, 2},
    {"BitNot", 1, 1}, {"Eq", 2, 2}, {"Ne", 2, 2}, {"Lt", 2, 2}, {"Le", 2, 2}, {"Gt", 2, 2}, {"Ge", 2, 2},
    {"LogicalAnd", 2, 2}, {"LogicalOr", 2, 2}, {"LogicalNot", 1, 1}, {"AddChecked", 2, 2},
    {"SubChecked", 2, 2}, {"MulChecked", 2, 2}, {"TimeAdd", 2, 2}, {"TimeSub", 2, 2},
    {"DurationAdd", 2, 2}, {"DurationSub", 2, 2}, {"DurationScale", 2, 2},
    {"SLoad", 0, 0, P::Global}, {"SStore", 1, 1, P::Global},                       // 29, 30
    {"MLoad", 1, 1}, {"MStore", 2, 2}, {"MapGet", 2, 2}, {"MapSet", 3, 3}, {"MapDelete", 2, 2},
    {"MapHas", 2, 2}, {"MapLength", 1, 1}, {"MapKeys", 1, 1}, {"MapValues", 1, 1},
    {"ListAppend", 2, 2}, {"ListGet", 2, 2}, {"ListSet", 3, 3}, {"ListLength", 1, 1},
    {"ListSlice", 3, 3}, {"ListFirst", 1, 1}, {"ListLast", 1, 1}, {"ListArgMax", 1, 1},
    {"ListArgMin", 1, 1}, {"PqInsert", 3, 3}, {"PqPop", 1, 1}, {"PqTopKey", 1, 1},
    {"PqTopValue", 1, 1}, {"PqLength", 1, 1},
    {"StructNew", 0, N, P::StructType}, {"StructGet", 1, 1, P::FieldIndex},        // 54, 55
    {"StructSet", 2, 2, P::FieldIndex}, {"ChoiceMatch", 1, N, P::ChoiceVariants},  // 56, 57
    {"TextConcat", 2, 2}, {"BytesConcat", 2, 2}, {"ListConcat", 2, 2}, {"BytesLength", 1, 1},
    {"TextLength", 1, 1}, {"TextEquals", 2, 2}, {"Keccak", 0, N}, {"Blake2", 0, N}, {"Hmac", 2, 2},
    {"AbiEncode", 0, N}, {"AbiDecode", 1, 1}, {"AbiPack", 0, N},                   // 67-69
    {"FheEncryptTrivial", 1, 1}, {"FheEncryptFresh", 1, 1}, {"FheAdd", 2, 2}, {"FheSub", 2, 2},
    {"FheMul", 2, 2}, {"FheCmpEq", 2, 2}, {"FheCmpNe", 2, 2}, {"FheCmpLt", 2, 2}, {"FheCmpLe", 2, 2},
    {"FheCmpGt", 2, 2}, {"FheCmpGe", 2, 2}, {"FheAnd", 2, 2}, {"FheOr", 2, 2}, {"FheNot", 1, 1},
    {"FheSelect", 3, 3}, {"FheBootstrap", 1, 1}, {"FheCiphertextHash", 1, 1},
    {"ZkVerify", 3, 3}, {"ZkNullifier", 1, 1}, {"ZkProofPayload", 1, 1}, {"VdfEval", 2, 2},
    {"VdfVerify", 4, 4}, {"PqVerifyDilithium", 3, 3}, {"PqHybridVerify", 3, 3}, {"PqRand", 1, 1},
    {"KyberEncrypt", 2, 2}, {"KyberDecrypt", 2, 2}, {"AmnesiaBegin", 1, 1},
    {"AmnesiaSubmitShare", 2, 2}, {"AmnesiaFinalize", 1, 1}, {"ShamirSplit", 4, 4},
    {"ShamirReconstruct", 1, 1}, {"VdfLock", 2, 2}, {"VdfUnlock", 2, 2}, {"DestructionProof", 1, 1},
    {"Emit", 0, N, P::Event}, {"Transfer", 2, 3},                                  // 105, 106
    {"IsCallerSender", 0, 0}, {"CallerMatchesPrincipal", 1, 1},
    {"BuiltinPredicateCall", 0, N, P::Predicate},                                  // 109
    {"LoadCaller", 0, 0}, {"LoadNow", 0, 0}, {"LoadBlockNumber", 0, 0}, {"LoadBlockTimestamp", 0, 0},
    {"LoadMsgValue", 0, 0}, {"LoadMsgSender", 0, 0}, {"LoadDeployer", 0, 0}, {"LoadThis", 0, 0},
    {"LoadChainId", 0, 0}, {"LoadZeroAddress", 0, 0}, {"RevealDecrypt", 1, 1}, {"Assert", 1, 1},
    {"AssertEncrypted", 1, 1}, {"Coerce", 1, 1, P::TargetTy},                      // 123
    {"ExternalCall", 1, 1, P::ExternalCall},                                       // 124: arg_count + 1
}};

constexpr bool names_match(std::size_t number, std::string_view name) { return kOpcodes[number].name == name; }

static_assert(kOpcodes.size() == 125);
static_assert(names_match(Opcode::Add, "Add") && names_match(Opcode::DurationScale, "DurationScale"));
static_assert(names_match(Opcode::SLoad, "SLoad") && Opcode::SLoad == 29 && Opcode::SStore == 30);
static_assert(names_match(Opcode::PqLength, "PqLength") && Opcode::StructNew == 54);
static_assert(names_match(Opcode::AbiEncode, "AbiEncode") && Opcode::AbiEncode == 67);
static_assert(names_match(Opcode::FheEncryptTrivial, "FheEncryptTrivial") && Opcode::FheEncryptTrivial == 70);
static_assert(names_match(Opcode::FheCiphertextHash, "FheCiphertextHash") && Opcode::FheCiphertextHash == 86);
static_assert(names_match(Opcode::DestructionProof, "DestructionProof") && Opcode::Emit == 105);
static_assert(names_match(Opcode::LoadCaller, "LoadCaller") && Opcode::LoadCaller == 110);
static_assert(names_match(Opcode::Assert, "Assert") && Opcode::Assert == 121);
static_assert(names_match(Opcode::ExternalCall, "ExternalCall") && Opcode::ExternalCall == 124);

constexpr std::size_t count_payloads() {
  std::size_t n = 0;
  for (const OpcodeInfo& info : kOpcodes) n += info.payload != P::None ? 1 : 0;
  return n;
}
static_assert(count_payloads() == 10, "exactly ten opcodes carry a payload");

constexpr bool names_unique_and_present() {
  for (std::size_t i = 0; i < kOpcodes.size(); ++i) {
    if (kOpcodes[i].name.empty()) return false;
    for (std::size_t j = i + 1; j < kOpcodes.size(); ++j) {
      if (kOpcodes[i].name == kOpcodes[j].name) return false;
    }
  }
  return true;
}
static_assert(names_unique_and_present(), "every opcode has its own name");

Opcode::Payload default_payload(PayloadKind kind) {
  switch (kind) {
    case P::None: return std::monostate{};
    case P::Global: return GlobalId{};
    case P::StructType: return StructTypeId{};
    case P::FieldIndex: return std::uint32_t{0};
    case P::ChoiceVariants: return Box(std::vector<std::string>{});
    case P::Event: return Box(Name{});
    case P::Predicate: return BuiltinPredicate{};
    case P::TargetTy: return Box(types::Ty::unknown());
    case P::ExternalCall: return Box(ExternalCallInfo{});
  }
  return std::monostate{};
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

const OpcodeInfo& opcode_info(Opcode::Kind kind) { return kOpcodes[kind]; }

Opcode::Opcode(Kind kind) : kind_(kind), payload_(default_payload(kOpcodes[kind].payload)) {}

Opcode Opcode::sload(GlobalId field) { return Opcode(SLoad, field); }
Opcode Opcode::sstore(GlobalId field) { return Opcode(SStore, field); }
Opcode Opcode::struct_new(StructTypeId id) { return Opcode(StructNew, id); }
Opcode Opcode::struct_get(std::uint32_t field_index) { return Opcode(StructGet, field_index); }
Opcode Opcode::struct_set(std::uint32_t field_index) { return Opcode(StructSet, field_index); }
Opcode Opcode::choice_match(std::vector<std::string> variants) { return Opcode(ChoiceMatch, Box(std::move(variants))); }
Opcode Opcode::emit(Name event) { return Opcode(Emit, Box(std::move(event))); }
Opcode Opcode::builtin_predicate_call(BuiltinPredicate predicate) {
  return Opcode(BuiltinPredicateCall, predicate);
}
Opcode Opcode::coerce(types::Ty target) { return Opcode(Coerce, Box(std::move(target))); }
Opcode Opcode::external_call(ExternalCallInfo call) { return Opcode(ExternalCall, Box(std::move(call))); }

std::string_view Opcode::stable_name() const { return kOpcodes[kind_].name; }

OperandCount Opcode::operand_count() const {
  if (const ExternalCallInfo* call = external()) return {call->arg_count + 1, call->arg_count + 1};
  const OpcodeInfo& info = kOpcodes[kind_];
  if (info.max_operands == kUnbounded) return {info.min_operands, std::nullopt};
  return {info.min_operands, info.max_operands};
}

std::string Opcode::debug() const {
  std::string name(stable_name());
  return std::visit(
      Overloaded{
          [&](std::monostate) { return name; },
          [&](GlobalId id) { return name + "(" + to_string(id) + ")"; },
          [&](StructTypeId id) { return name + "(" + to_string(id) + ")"; },
          [&](std::uint32_t index) { return name + "(" + std::to_string(index) + ")"; },
          [&](const Box<std::vector<std::string>>& variants) {
            std::string out = name + "([";
            for (std::size_t i = 0; i < variants->size(); ++i) out += (i ? ", " : "") + quoted((*variants)[i]);
            return out + "])";
          },
          [&](const Box<Name>& event) { return name + "(" + event->name + ")"; },
          [&](BuiltinPredicate predicate) { return name + "(" + std::string(predicate.name()) + ")"; },
          [&](const Box<types::Ty>& ty) {
            std::ostringstream out;
            out << name << "(" << *ty << ")";
            return out.str();
          },
          [&](const Box<ExternalCallInfo>& call) {
            return name + " { abi_sig: " + quoted(call->abi_sig) + ", is_view: " + (call->is_view ? "true" : "false") +
                   ", arg_count: " + std::to_string(call->arg_count) + " }";
          },
      },
      payload_);
}

bool operator==(const Opcode& a, const Opcode& b) { return a.kind_ == b.kind_ && a.payload_ == b.payload_; }

}  // namespace zerlinth::ir
