#pragma once

// One row per IR opcode: its operands and payload, what running it can do, how the back end
// gives it its meaning, and the facts the optimizer, the back end and the lint read. Nothing
// else keeps a list of opcodes.

#include <array>
#include <cstdint>
#include <string_view>

#include "ir/opcode.h"

namespace zerlinth::ir {

// What running an opcode can do besides computing its result. The optimizer decides from it
// what it may remove when unused, merge with an equal instruction, or carry a loaded value across.
enum class Effect : std::uint8_t {
  Pure,         // the result follows from the operands; never reverts
  Guarded,      // the result follows from the operands, but some operands make it revert
  Read,         // reads storage or memory; never reverts
  ReadGuarded,  // reads storage and reverts on some operands (an index out of bounds)
  Write,        // writes storage or memory
  Call,         // calls out (a precompile, a helper, another contract) or does what this release
                // cannot say: can fail, re-enter and write
  Observable,   // logs, or reverts on its operand
};

// How the back end gives an opcode its meaning.
enum class Lowering : std::uint8_t {
  Sequence,    // a fixed EVM sequence of its own
  Checked,     // arithmetic that reverts on overflow, underflow or a time out of range
  Storage,     // a storage access at the field's slot (maps and lists by the Solidity layout)
  Precompile,  // a call of the precompile in its row's slot
  Refused,     // none in this release: the back end refuses it (E516 or E518)
};

// Facts about an opcode that are neither its effect nor its lowering.
enum OpcodeFlag : std::uint8_t {
  kNoFlags = 0,
  // A plaintext operation: an operand recorded as a ciphertext is refused (E529), since the
  // operation would compute with the handle, not the value.
  kPlaintextOnly = 1 << 0,
  // Every occurrence stays its own instruction: loads and reads of the environment are never
  // merged with an equal one.
  kNeverMerged = 1 << 1,
  // Its result looks random to a reader: a hash or a random draw, which the lint watches for
  // timestamps fed into it.
  kMixes = 1 << 2,
};

// The fixed facts of one opcode: its name, operand counts (`kUnbounded` for no maximum), its
// payload, its effect, its lowering with the slot of the precompile
// that serves it, and its flags.
struct OpcodeInfo {
  std::string_view name;
  std::uint32_t min_operands = 0;
  std::uint32_t max_operands = 0;
  PayloadKind payload = PayloadKind::None;
  Effect effect = Effect::Pure;
  Lowering lowering = Lowering::Sequence;
  std::uint8_t precompile = 0xFF;
  std::uint8_t flags = kNoFlags;

  bool has(OpcodeFlag flag) const { return (flags & flag) != 0; }
};
inline constexpr std::uint32_t kUnbounded = 0xFFFFFFFF;
inline constexpr std::uint8_t kNoPrecompile = 0xFF;
// The number of precompile slots (the rows' `precompile` values run from 0 to this - 1).
inline constexpr std::uint8_t kPrecompileSlots = 32;

namespace table_rows {

using P = PayloadKind;
using E = Effect;
using L = Lowering;
constexpr std::uint32_t N = kUnbounded;
constexpr std::uint8_t Plain = kPlaintextOnly;
constexpr std::uint8_t Alone = kNeverMerged;

// A row without a payload or precompile.
constexpr OpcodeInfo op(std::string_view name, std::uint32_t min, std::uint32_t max, E effect = E::Pure,
                        L lowering = L::Sequence, std::uint8_t flags = kNoFlags) {
  return {name, min, max, P::None, effect, lowering, kNoPrecompile, flags};
}
// A row with a payload.
constexpr OpcodeInfo with(P payload, std::string_view name, std::uint32_t min, std::uint32_t max, E effect,
                          L lowering) {
  return {name, min, max, payload, effect, lowering, kNoPrecompile, kNoFlags};
}
// An operation served by the precompile in `slot`; it calls out.
constexpr OpcodeInfo pre(std::string_view name, std::uint32_t min, std::uint32_t max, std::uint8_t slot) {
  return {name, min, max, P::None, E::Call, L::Precompile, slot, kNoFlags};
}
// An operation the back end cannot give its meaning in this release.
constexpr OpcodeInfo refused(std::string_view name, std::uint32_t min, std::uint32_t max, E effect) {
  return {name, min, max, P::None, effect, L::Refused, kNoPrecompile, kNoFlags};
}

}  // namespace table_rows

// Indexed by variant number; the order is fixed because later stages dispatch on the numbers.
// The refused opcodes whose meaning this release cannot say count as calls, so that the
// optimizer neither removes, merges nor reorders around them.
inline constexpr std::array<OpcodeInfo, Opcode::kCount> kOpcodes = [] {
  using namespace table_rows;
  return std::array<OpcodeInfo, Opcode::kCount>{{
    op("Add", 2, 2, E::Pure, L::Sequence, Plain),
    op("Sub", 2, 2, E::Pure, L::Sequence, Plain),
    op("Mul", 2, 2, E::Pure, L::Sequence, Plain),
    op("Div", 2, 2, E::Guarded, L::Sequence, Plain),  // reverts on a zero divisor
    op("Mod", 2, 2, E::Guarded, L::Sequence, Plain),
    op("SignedNeg", 1, 1, E::Pure, L::Sequence, Plain),
    op("BitAnd", 2, 2, E::Pure, L::Sequence, Plain),
    op("BitOr", 2, 2, E::Pure, L::Sequence, Plain),
    op("BitXor", 2, 2, E::Pure, L::Sequence, Plain),
    op("ShiftLeft", 2, 2, E::Pure, L::Sequence, Plain),
    op("ShiftRight", 2, 2, E::Pure, L::Sequence, Plain),
    op("BitNot", 1, 1, E::Pure, L::Sequence, Plain),
    op("Eq", 2, 2, E::Pure, L::Sequence, Plain),
    op("Ne", 2, 2, E::Pure, L::Sequence, Plain),
    op("Lt", 2, 2, E::Pure, L::Sequence, Plain),
    op("Le", 2, 2, E::Pure, L::Sequence, Plain),
    op("Gt", 2, 2, E::Pure, L::Sequence, Plain),
    op("Ge", 2, 2, E::Pure, L::Sequence, Plain),
    op("LogicalAnd", 2, 2, E::Pure, L::Sequence, Plain),
    op("LogicalOr", 2, 2, E::Pure, L::Sequence, Plain),
    op("LogicalNot", 1, 1, E::Pure, L::Sequence, Plain),
    op("AddChecked", 2, 2, E::Guarded, L::Checked, Plain),
    op("SubChecked", 2, 2, E::Guarded, L::Checked, Plain),
    op("MulChecked", 2, 2, E::Guarded, L::Checked, Plain),
    op("TimeAdd", 2, 2, E::Guarded, L::Checked, Plain),
    op("TimeSub", 2, 2, E::Guarded, L::Checked, Plain),
    op("DurationAdd", 2, 2, E::Guarded, L::Checked, Plain),
    op("DurationSub", 2, 2, E::Guarded, L::Checked, Plain),
    op("DurationScale", 2, 2, E::Guarded, L::Checked, Plain),
    {"SLoad", 0, 0, P::Global, E::Read, L::Storage, kNoPrecompile, Alone},  // 29
    with(P::Global, "SStore", 1, 1, E::Write, L::Storage),
    op("MLoad", 1, 1, E::Read, L::Sequence, Alone),
    op("MStore", 2, 2, E::Write),
    with(P::Root, "MapGet", 2, 2, E::Read, L::Storage),
    with(P::Root, "MapSet", 3, 3, E::Write, L::Storage),
    with(P::Root, "MapDelete", 2, 2, E::Write, L::Storage),
    refused("MapHas", 2, 2, E::Read),
    refused("MapLength", 1, 1, E::Read),
    refused("MapKeys", 1, 1, E::Read),
    refused("MapValues", 1, 1, E::Read),
    with(P::Root, "ListAppend", 2, 2, E::Write, L::Storage),  // 40
    with(P::Root, "ListGet", 2, 2, E::ReadGuarded, L::Storage),
    with(P::Root, "ListSet", 3, 3, E::Write, L::Storage),
    with(P::Root, "ListLength", 1, 1, E::Read, L::Storage),
    // A slice reverts out of range; `.first`, `.last`, `.argmax` and `.argmin` on an empty list.
    op("ListSlice", 3, 3, E::ReadGuarded),
    op("ListFirst", 1, 1, E::ReadGuarded, L::Storage),
    op("ListLast", 1, 1, E::ReadGuarded, L::Storage),
    op("ListArgMax", 1, 1, E::ReadGuarded, L::Storage),
    op("ListArgMin", 1, 1, E::ReadGuarded, L::Storage),
    refused("PqInsert", 3, 3, E::Call),
    refused("PqPop", 1, 1, E::Call),  // 50
    refused("PqTopKey", 1, 1, E::Call),
    refused("PqTopValue", 1, 1, E::Call),
    refused("PqLength", 1, 1, E::Call),
    // A struct is built only to be appended to a list, which stores its members one by one;
    // two equal ones are two records.
    {"StructNew", 0, N, P::StructType, E::Pure, L::Sequence, kNoPrecompile, Alone},  // 54
    with(P::FieldIndex, "StructGet", 1, 1, E::Read, L::Storage),
    with(P::FieldIndex, "StructSet", 2, 2, E::Write, L::Storage),
    with(P::ChoiceVariants, "ChoiceMatch", 1, N, E::Pure, L::Refused),
    op("TextConcat", 2, 2),
    op("BytesConcat", 2, 2),
    op("ListConcat", 2, 2),  // 60
    op("BytesLength", 1, 1),
    op("TextLength", 1, 1),
    op("TextEquals", 2, 2),
    op("Keccak", 0, N, E::Pure, L::Sequence, kMixes),
    {"Blake2", 0, N, P::None, E::Pure, L::Refused, kNoPrecompile, kMixes},
    {"Hmac", 2, 2, P::None, E::Pure, L::Refused, kNoPrecompile, kMixes},
    // The ABI encoding (`encode`) and the packed encoding (`abi_pack`) of the operands, as a
    // byte string.
    op("AbiEncode", 0, N),  // 67
    op("AbiDecode", 1, 1),
    op("AbiPack", 0, N),
    pre("FheEncryptTrivial", 1, 1, 0),  // 70
    pre("FheEncryptFresh", 1, 1, 1),
    pre("FheAdd", 2, 2, 2),
    pre("FheSub", 2, 2, 3),
    pre("FheMul", 2, 2, 4),
    pre("FheCmpEq", 2, 2, 5),
    pre("FheCmpNe", 2, 2, 6),
    pre("FheCmpLt", 2, 2, 7),
    pre("FheCmpLe", 2, 2, 8),
    pre("FheCmpGt", 2, 2, 9),
    pre("FheCmpGe", 2, 2, 10),  // 80
    pre("FheAnd", 2, 2, 11),
    pre("FheOr", 2, 2, 12),
    pre("FheNot", 1, 1, 13),
    pre("FheSelect", 3, 3, 14),
    pre("FheBootstrap", 1, 1, 17),
    pre("FheCiphertextHash", 1, 1, 15),
    pre("ZkVerify", 3, 3, 18),
    pre("ZkNullifier", 1, 1, 19),
    refused("ZkProofPayload", 1, 1, E::Pure),
    pre("VdfEval", 2, 2, 20),  // 90
    pre("VdfVerify", 4, 4, 21),
    pre("PqVerifyDilithium", 3, 3, 26),
    pre("PqHybridVerify", 3, 3, 27),
    {"PqRand", 1, 1, P::None, E::Call, L::Precompile, 28, kMixes},
    pre("KyberEncrypt", 2, 2, 29),
    pre("KyberDecrypt", 2, 2, 30),
    pre("AmnesiaBegin", 1, 1, 22),
    pre("AmnesiaSubmitShare", 2, 2, 23),
    pre("AmnesiaFinalize", 1, 1, 24),
    refused("ShamirSplit", 4, 4, E::Call),  // 100
    refused("ShamirReconstruct", 1, 1, E::Call),
    refused("VdfLock", 2, 2, E::Call),
    refused("VdfUnlock", 2, 2, E::Call),
    pre("DestructionProof", 1, 1, 25),
    with(P::Event, "Emit", 0, N, E::Observable, L::Sequence),  // 105
    op("Transfer", 2, 3, E::Call),  // a source operand (the third) is refused (E523)
    op("IsCallerSender", 0, 0),
    // Principals and predicates without a check in the generated code (E518).
    refused("CallerMatchesPrincipal", 1, 1, E::Call),
    {"BuiltinPredicateCall", 0, N, P::Predicate, E::Call, L::Refused, kNoPrecompile, kNoFlags},  // 109
    op("LoadCaller", 0, 0, E::Pure, L::Sequence, Alone),  // 110
    op("LoadNow", 0, 0, E::Pure, L::Sequence, Alone),
    op("LoadBlockNumber", 0, 0, E::Pure, L::Sequence, Alone),
    op("LoadBlockTimestamp", 0, 0, E::Pure, L::Sequence, Alone),
    op("LoadMsgValue", 0, 0, E::Pure, L::Sequence, Alone),
    op("LoadMsgSender", 0, 0, E::Pure, L::Sequence, Alone),
    op("LoadDeployer", 0, 0, E::Read, L::Sequence, Alone),
    op("LoadThis", 0, 0, E::Pure, L::Sequence, Alone),
    op("LoadChainId", 0, 0, E::Pure, L::Sequence, Alone),
    op("LoadZeroAddress", 0, 0, E::Pure, L::Sequence, Alone),
    {"RevealDecrypt", 1, 1, P::None, E::Call, L::Precompile, 16, Alone},  // 120
    op("Assert", 1, 1, E::Observable, L::Sequence, Alone),
    // The encryption check: a call of its precompile with a sequence of its own.
    {"AssertEncrypted", 1, 1, P::None, E::Call, L::Sequence, 31, Alone},
    with(P::TargetTy, "Coerce", 1, 1, E::Pure, L::Sequence),  // 123
    with(P::ExternalCall, "ExternalCall", 1, 1, E::Call, L::Sequence),  // 124: arg_count + 1
    // The EVM's own SHA-256 and signature-recovery precompiles (0x02 and 0x01).
    {"Sha256", 1, 1, P::None, E::Pure, L::Sequence, kNoPrecompile, kMixes},
    op("VerifyEcdsa", 3, 3),  // 126: hash, signature, signer
    op("LoadMsgData", 0, 0, E::Pure, L::Sequence, Alone),  // the call data as a byte string
    // 128: the whole struct or list at a storage place, copied into memory when read as a value.
    op("StorageCopy", 1, 1, E::Read, L::Storage),
    // 129-131: `try_action`. The body runs in a call of the contract to itself (the caller, the
    // call value and the locals it reads as arguments), so that a failure undoes its effects;
    // the call gives true when the body succeeded. The body's function ends by returning its
    // words (whether it left the action, then the locals it assigned); the caller reads them
    // back one by one, right after the call, before anything else can call out.
    with(P::FieldIndex, "TryCall", 2, N, E::Call, L::Sequence),
    {"TryResult", 1, 1, P::FieldIndex, E::Read, L::Sequence, kNoPrecompile, Alone},  // operand: the call's success
    op("TryReturn", 1, N, E::Observable, L::Sequence),
  }};
}();

// The facts of the variant numbered `kind`.
constexpr const OpcodeInfo& opcode_info(Opcode::Kind kind) { return kOpcodes[kind]; }

}  // namespace zerlinth::ir
