/*
 * Checks the opcode table at compile time, then builds, describes and prints opcodes with its
 * help. An opcode is a kind plus a payload: the kind picks the table row that gives the name,
 * operand bounds and payload kind, and the payload holds what differs between instructions. The
 * factories supply real payloads, while the constructor from a bare kind takes a default one from
 * the row. Enum, table and assertions depend on each other's numbering and have to change
 * together.
 */
#include "ir/opcode.h"
#include "ir/opcode_table.h"

#include <sstream>
#include <type_traits>

#include "support/overloaded.h"

namespace zerlinth::ir {
namespace {

using P = PayloadKind;

// The table's own checks: every kind has its row, in its place.
constexpr bool names_match(std::size_t number, std::string_view name) { return kOpcodes[number].name == name; }

// These are anchors spread over the table. A row inserted before `SLoad`, for instance, would move
// it to 30 while the enum still says 29, and the name check would fail.
static_assert(kOpcodes.size() == 132);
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
static_assert(names_match(Opcode::LoadMsgData, "LoadMsgData") && Opcode::LoadMsgData == 127);
static_assert(names_match(Opcode::StorageCopy, "StorageCopy") && Opcode::StorageCopy == 128);
static_assert(names_match(Opcode::TryReturn, "TryReturn") && Opcode::TryReturn == 131);

constexpr std::size_t count_payloads() {
  std::size_t n = 0;
  for (const OpcodeInfo& info : kOpcodes) n += info.payload != P::None ? 1 : 0;
  return n;
}
// Giving an opcode a payload, or taking one away, means changing this number too.
static_assert(count_payloads() == 19, "exactly nineteen opcodes carry a payload");

// Every precompile slot serves exactly one opcode, and only a call has one.
constexpr bool precompile_slots_distinct() {
  // One counter per slot, starting at zero.
  std::array<int, kPrecompileSlots> served{};
  for (const OpcodeInfo& info : kOpcodes) {
    if (info.precompile == kNoPrecompile) continue;
    // The range test has to come before the increment, because the slot is used as an index into
    // `served`.
    if (info.precompile >= kPrecompileSlots || info.effect != Effect::Call) return false;
    ++served[info.precompile];
  }
  for (int count : served) {
    // A count of 0 means a slot no opcode uses, 2 or more a slot that is shared; both stop the
    // build.
    if (count != 1) return false;
  }
  return true;
}
static_assert(precompile_slots_distinct(), "each precompile slot serves one calling opcode");

// A precompile lowering needs its slot.
constexpr bool precompiles_have_slots() {
  // The rule runs one way only: a row may name a slot and still have another lowering.
  for (const OpcodeInfo& info : kOpcodes) {
    if (info.lowering == Lowering::Precompile && info.precompile == kNoPrecompile) return false;
  }
  return true;
}
static_assert(precompiles_have_slots(), "every precompile-lowered opcode names its slot");

constexpr bool names_unique_and_present() {
  for (std::size_t i = 0; i < kOpcodes.size(); ++i) {
    if (kOpcodes[i].name.empty()) return false;
    // Starting at `i + 1` compares each pair once. Names have to differ because `stable_name`
    // feeds the precompile selectors.
    for (std::size_t j = i + 1; j < kOpcodes.size(); ++j) {
      if (kOpcodes[i].name == kOpcodes[j].name) return false;
    }
  }
  return true;
}
static_assert(names_unique_and_present(), "every opcode has its own name");

// Picks the variant alternative that belongs to a payload kind, so an opcode built from its kind
// alone still answers the matching getter with a non-null pointer. A new payload kind needs a case
// here, or it falls through to the empty payload at the end.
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
    case P::Root: return StorageRoot{};
  }
  return std::monostate{};
}

// Escapes only quotes and backslashes; unlike the text form of constants, a newline stays as it
// is.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// The table row decides the payload type, so `Opcode(SLoad)` holds a `GlobalId`, not an empty
// payload.
Opcode::Opcode(Kind kind) : kind_(kind), payload_(default_payload(opcode_info(kind).payload)) {}

// The factories use the private constructor, which does not compare the payload with the table.
// Each one must therefore pass the type its row names, or the getters and `default_payload` would
// disagree.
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
// `TryCall` and `TryResult` hold a plain 32-bit number like the struct accessors, so
// `field_index()` returns it for them too; check the kind before reading it as a field.
Opcode Opcode::try_call(std::uint32_t body) { return Opcode(TryCall, body); }
Opcode Opcode::try_result(std::uint32_t index) { return Opcode(TryResult, index); }
Opcode Opcode::on_field(Kind kind, std::optional<GlobalId> field) {
  // For a kind without a `Root` payload the field is dropped and the default payload is used, so a
  // caller can pass any kind.
  if (opcode_info(kind).payload != P::Root) return Opcode(kind);
  return Opcode(kind, StorageRoot{field});
}

std::string_view Opcode::stable_name() const { return opcode_info(kind_).name; }

OperandCount Opcode::operand_count() const {
  // The count depends on the instruction, not the table: a call with 2 arguments takes exactly 3
  // operands, the target address being the extra one.
  if (const ExternalCallInfo* call = external()) return {call->arg_count + 1, call->arg_count + 1};
  const OpcodeInfo& info = opcode_info(kind_);
  // The table's sentinel becomes an absent maximum, so callers never see it as a number.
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
            // The separator goes before every entry but the first, giving ChoiceMatch(["A", "B"]).
            for (std::size_t i = 0; i < variants->size(); ++i) out += (i ? ", " : "") + quoted((*variants)[i]);
            return out + "])";
          },
          [&](const Box<Name>& event) { return name + "(" + event->name + ")"; },
          [&](BuiltinPredicate predicate) { return name + "(" + std::string(predicate.name()) + ")"; },
          [&](const Box<types::Ty>& ty) {
            // Goes through a stream because the type is printed with its `<<` operator.
            std::ostringstream out;
            out << name << "(" << *ty << ")";
            return out.str();
          },
          [&](const StorageRoot& root) {
            // An untraced container prints "no field", which keeps it apart from field 0, shown as
            // GlobalId(0).
            return name + "(" + (root.field ? to_string(*root.field) : std::string("no field")) + ")";
          },
          [&](const Box<ExternalCallInfo>& call) {
            return name + " { abi_sig: " + quoted(call->abi_sig) + ", is_view: " + (call->is_view ? "true" : "false") +
                   ", arg_count: " + std::to_string(call->arg_count) + " }";
          },
      },
      payload_);
}

// Payloads alone are not enough: `struct_get(1)` and `try_call(1)` hold the same number and differ
// only in kind.
bool operator==(const Opcode& a, const Opcode& b) { return a.kind_ == b.kind_ && a.payload_ == b.payload_; }

}  // namespace zerlinth::ir
