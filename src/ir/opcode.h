#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ir/id.h"
#include "ir/name.h"
#include "support/box.h"
#include "support/builtin_predicate.h"
#include "types/ty.h"

namespace zerlinth::ir {

// What an opcode carries beside its operands.
enum class PayloadKind : std::uint8_t {
  None,
  Global,          // GlobalId
  StructType,      // StructTypeId
  FieldIndex,      // std::uint32_t
  ChoiceVariants,  // std::vector<std::string>
  Event,           // Name
  Predicate,       // BuiltinPredicate
  TargetTy,        // types::Ty
  ExternalCall,    // ExternalCallInfo
  Root,            // StorageRoot
};

// The number of operands an opcode accepts: at least `min`, at most `max` when present.
struct OperandCount {
  std::uint32_t min = 0;
  std::optional<std::uint32_t> max;
  friend bool operator==(const OperandCount&, const OperandCount&) = default;
};

// The payload of `ExternalCall`: the canonical signature, whether the callee is a view, and
// the number of arguments after the target address.
struct ExternalCallInfo {
  std::string abi_sig;
  bool is_view = false;
  std::uint32_t arg_count = 0;
  friend bool operator==(const ExternalCallInfo&, const ExternalCallInfo&) = default;
};

// The storage field a map or list operation works on, recorded when its function is built;
// none when the container cannot be traced to one field.
struct StorageRoot {
  std::optional<GlobalId> field;
  friend bool operator==(const StorageRoot&, const StorageRoot&) = default;
};

// The operation of an instruction: one of 132 variants with fixed numbers, nineteen of them
// with a payload. Test the variant with `kind()`; comparing with a bare kind does not compile, since
// it would silently compare payloads too.
class Opcode {
 public:
  enum Kind : std::uint8_t {
    Add, Sub, Mul, Div, Mod, SignedNeg, BitAnd, BitOr, BitXor, ShiftLeft,                      // 0-9
    ShiftRight, BitNot, Eq, Ne, Lt, Le, Gt, Ge, LogicalAnd, LogicalOr,                         // 10-19
    LogicalNot, AddChecked, SubChecked, MulChecked, TimeAdd, TimeSub, DurationAdd,             // 20-26
    DurationSub, DurationScale, SLoad, SStore, MLoad, MStore, MapGet, MapSet, MapDelete,       // 27-35
    MapHas, MapLength, MapKeys, MapValues, ListAppend, ListGet, ListSet, ListLength,           // 36-43
    ListSlice, ListFirst, ListLast, ListArgMax, ListArgMin, PqInsert, PqPop, PqTopKey,         // 44-51
    PqTopValue, PqLength, StructNew, StructGet, StructSet, ChoiceMatch, TextConcat,            // 52-58
    BytesConcat, ListConcat, BytesLength, TextLength, TextEquals, Keccak, Blake2, Hmac,        // 59-66
    AbiEncode, AbiDecode, AbiPack, FheEncryptTrivial, FheEncryptFresh, FheAdd, FheSub,         // 67-73
    FheMul, FheCmpEq, FheCmpNe, FheCmpLt, FheCmpLe, FheCmpGt, FheCmpGe, FheAnd, FheOr,         // 74-82
    FheNot, FheSelect, FheBootstrap, FheCiphertextHash, ZkVerify, ZkNullifier,                 // 83-88
    ZkProofPayload, VdfEval, VdfVerify, PqVerifyDilithium, PqHybridVerify, PqRand,             // 89-94
    KyberEncrypt, KyberDecrypt, AmnesiaBegin, AmnesiaSubmitShare, AmnesiaFinalize,             // 95-99
    ShamirSplit, ShamirReconstruct, VdfLock, VdfUnlock, DestructionProof, Emit, Transfer,      // 100-106
    IsCallerSender, CallerMatchesPrincipal, BuiltinPredicateCall, LoadCaller, LoadNow,         // 107-111
    LoadBlockNumber, LoadBlockTimestamp, LoadMsgValue, LoadMsgSender, LoadDeployer,            // 112-116
    LoadThis, LoadChainId, LoadZeroAddress, RevealDecrypt, Assert, AssertEncrypted, Coerce,    // 117-123
    ExternalCall, Sha256, VerifyEcdsa, LoadMsgData, StorageCopy, TryCall, TryResult, TryReturn, // 124-131
  };
  static constexpr std::size_t kCount = 132;

  // The large payloads are boxed: every instruction holds an opcode, and few carry one of them.
  using Payload = std::variant<std::monostate, GlobalId, StructTypeId, std::uint32_t, Box<std::vector<std::string>>,
                               Box<Name>, BuiltinPredicate, Box<types::Ty>, Box<ExternalCallInfo>, StorageRoot>;

  // A variant by its kind; a payload variant gets its default payload (id 0, empty list, ...).
  Opcode(Kind kind);

  static Opcode sload(GlobalId field);
  static Opcode sstore(GlobalId field);
  static Opcode struct_new(StructTypeId id);
  static Opcode struct_get(std::uint32_t field_index);
  static Opcode struct_set(std::uint32_t field_index);
  static Opcode choice_match(std::vector<std::string> variants);
  static Opcode emit(Name event);
  static Opcode builtin_predicate_call(BuiltinPredicate predicate);
  static Opcode coerce(types::Ty target);
  static Opcode external_call(ExternalCallInfo call);
  // The call of the contract to itself that runs the body of the `try_action` numbered `body`.
  static Opcode try_call(std::uint32_t body);
  // Word `index` of what the `try_action` body just called gave back.
  static Opcode try_result(std::uint32_t index);
  // A map or list operation (`kind` has a `Root` payload) on the storage field `field`.
  static Opcode on_field(Kind kind, std::optional<GlobalId> field);

  Kind kind() const { return kind_; }
  std::uint8_t variant_number() const { return kind_; }
  // The variant name exactly as in the opcode table ("FheAdd"); used for precompile selectors.
  std::string_view stable_name() const;
  // (minimum, optional maximum); `ExternalCall` takes exactly `arg_count` + 1.
  OperandCount operand_count() const;
  // The name, then for payload variants the payload in parentheses: "SLoad(GlobalId(3))";
  // `ExternalCall` shows its fields in braces.
  std::string debug() const;

  // The payload, or null when the variant carries another one.
  const GlobalId* global() const { return std::get_if<GlobalId>(&payload_); }
  const StructTypeId* struct_type() const { return std::get_if<StructTypeId>(&payload_); }
  const std::uint32_t* field_index() const { return std::get_if<std::uint32_t>(&payload_); }
  const std::vector<std::string>* choice_variants() const { return boxed<std::vector<std::string>>(); }
  const Name* event() const { return boxed<Name>(); }
  const BuiltinPredicate* predicate() const { return std::get_if<BuiltinPredicate>(&payload_); }
  const types::Ty* target_ty() const { return boxed<types::Ty>(); }
  const ExternalCallInfo* external() const { return boxed<ExternalCallInfo>(); }
  const StorageRoot* root() const { return std::get_if<StorageRoot>(&payload_); }
  // True for the variants that carry a payload.
  bool has_payload() const { return !std::holds_alternative<std::monostate>(payload_); }

  friend bool operator==(const Opcode& a, const Opcode& b);
  friend bool operator==(const Opcode&, Kind) = delete;

 private:
  Opcode(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  template <class T>
  const T* boxed() const {
    const Box<T>* box = std::get_if<Box<T>>(&payload_);
    return box ? &**box : nullptr;
  }

  Kind kind_;
  Payload payload_;
};

}  // namespace zerlinth::ir
