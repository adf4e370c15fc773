#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/block.h"
#include "ir/id.h"
#include "ir/instr.h"
#include "ir/name.h"
#include "ir/value_map.h"
#include "support/box.h"
#include "support/builtin_predicate.h"
#include "types/domain.h"
#include "types/ty.h"

namespace zerlinth::ir {

// Where a value comes from; one entry per value of a function.
struct ValueInfo {
  // Boxed: constants are few, and every value of a function holds a `ValueInfo`.
  struct Const {
    Box<IrConstant> constant;
    friend bool operator==(const Const&, const Const&) = default;
  };
  // The `position`-th parameter of the function numbered `function`.
  struct Param {
    std::uint32_t function = 0;
    std::uint32_t position = 0;
    friend bool operator==(const Param&, const Param&) = default;
  };
  struct BlockParam {
    BlockId block;
    std::uint32_t position = 0;
    friend bool operator==(const BlockParam&, const BlockParam&) = default;
  };
  // The result of the instruction at `position` in `block`.
  struct Instr {
    std::uint32_t position = 0;
    BlockId block;
    friend bool operator==(const Instr&, const Instr&) = default;
  };

  using Node = std::variant<Const, Param, BlockParam, Instr>;
  Node node;

  template <class Alternative>
    requires types::IsAlternative<Alternative, Node>::value
  ValueInfo(Alternative alternative) : node(std::move(alternative)) {}

  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }
  friend bool operator==(const ValueInfo&, const ValueInfo&) = default;
};

// One declared parameter and the SSA value that stands for it.
struct IrParam {
  std::string name;
  types::Ty ty;
  zerlinth::diag::Span span;
  Value value;
  friend bool operator==(const IrParam&, const IrParam&) = default;
};

// One guard, resolved against the module. Variants 0-9 are `only` principals, `When` is 10
// and `Given` 12; 11 is never produced (see `variant_number`).
struct IrGuard {
  struct Caller { friend bool operator==(const Caller&, const Caller&) = default; };
  struct Deployer { friend bool operator==(const Deployer&, const Deployer&) = default; };
  // The field named `owner`, when the module declares one; likewise for the next three.
  struct Owner {
    std::optional<GlobalId> field;
    friend bool operator==(const Owner&, const Owner&) = default;
  };
  struct Admin {
    std::optional<GlobalId> field;
    friend bool operator==(const Admin&, const Admin&) = default;
  };
  struct Parties {
    std::optional<GlobalId> field;
    friend bool operator==(const Parties&, const Parties&) = default;
  };
  struct Guardians {
    std::optional<GlobalId> field;
    friend bool operator==(const Guardians&, const Guardians&) = default;
  };
  struct Holders { friend bool operator==(const Holders&, const Holders&) = default; };
  struct Predicate {
    BuiltinPredicate predicate;
    std::vector<Value> args;
    friend bool operator==(const Predicate&, const Predicate&) = default;
  };
  // The caller must equal an address computed in the function.
  struct Address {
    Value value;
    friend bool operator==(const Address&, const Address&) = default;
  };
  struct Unresolved { friend bool operator==(const Unresolved&, const Unresolved&) = default; };
  struct When {
    Value cond;
    friend bool operator==(const When&, const When&) = default;
  };
  struct Given {
    Value cond;
    friend bool operator==(const Given&, const Given&) = default;
  };

  using Node =
      std::variant<Caller, Deployer, Owner, Admin, Parties, Guardians, Holders, Predicate, Address, Unresolved, When, Given>;
  Node node;

  template <class Alternative>
    requires types::IsAlternative<Alternative, Node>::value
  IrGuard(Alternative alternative) : node(std::move(alternative)) {}

  // 0-10 as the alternative's position, 12 for `Given`.
  std::uint32_t variant_number() const { return node.index() == 11 ? 12 : static_cast<std::uint32_t>(node.index()); }
  template <class Alternative>
  bool is() const { return std::holds_alternative<Alternative>(node); }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }
  friend bool operator==(const IrGuard&, const IrGuard&) = default;
};

// The kind of an action qualifier, as numbered in the syntax tree.
enum class QualifierKind : std::uint32_t { ProofVerified = 0, PqSigned = 1, DelayLocked = 2 };

// One qualifier of an action with the lowered values of its expressions in source order
// (at most three; proof-verified and delay-locked use only the first).
struct IrActionQualifier {
  QualifierKind kind = QualifierKind::ProofVerified;
  std::vector<Value> values;
  friend bool operator==(const IrActionQualifier&, const IrActionQualifier&) = default;
};

// One annotation of a function. Variant numbers: GasBudget 0, Precompute 2, BatchUpTo 3,
// ProveOffchain 4, Named 6. The lowering never produces Precompute (the optimizer reads it).
struct IrAnnotation {
  struct GasBudget { friend bool operator==(const GasBudget&, const GasBudget&) = default; };
  // A value to be computed at compile time when possible.
  struct Precompute {
    Value value;
    friend bool operator==(const Precompute&, const Precompute&) = default;
  };
  struct BatchUpTo {
    std::uint32_t limit = 0;
    friend bool operator==(const BatchUpTo&, const BatchUpTo&) = default;
  };
  struct ProveOffchain { friend bool operator==(const ProveOffchain&, const ProveOffchain&) = default; };
  // Any other annotation, recognised or not, by its name as written.
  struct Named {
    std::string name;
    friend bool operator==(const Named&, const Named&) = default;
  };

  using Node = std::variant<GasBudget, Precompute, BatchUpTo, ProveOffchain, Named>;
  Node node;

  template <class Alternative>
    requires types::IsAlternative<Alternative, Node>::value
  IrAnnotation(Alternative alternative) : node(std::move(alternative)) {}

  std::uint32_t variant_number() const {
    static constexpr std::uint32_t kNumbers[] = {0, 2, 3, 4, 6};
    return kNumbers[node.index()];
  }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }
  friend bool operator==(const IrAnnotation&, const IrAnnotation&) = default;
};

// What a function is; 4 and 5 are numbers no stage of this compiler gives a meaning to yet.
enum class FunctionKind : std::uint8_t {
  Action = 0,
  View = 1,
  Reveal = 2,
  OnDestroy = 3,
  FieldInitializer = 6,
  TestAction = 7,
  // The body of a `try_action`, called by the contract itself and by nobody else.
  TryBody = 8,
};

// One callable function: signature facts, blocks, and per-value type, domain and span.
struct IrFunction {
  Name name;
  FunctionKind kind = FunctionKind::Action;
  std::uint32_t index = 0;
  std::vector<IrParam> params;
  std::optional<types::Ty> ret;
  std::vector<IrGuard> guards;
  std::vector<IrActionQualifier> qualifiers;
  std::vector<IrAnnotation> annotations;
  std::vector<IrBlock> blocks;  // entry first; ids equal positions only until blocks are removed
  BlockId entry;
  std::vector<std::pair<Value, ValueInfo>> values;
  ValueMap<types::Ty> value_types;
  ValueMap<types::PrivacyDomain> value_domains;
  ValueMap<zerlinth::diag::Span> value_spans;
  zerlinth::diag::Span span;
  // What callers see beyond the IR types, decided by the synthesis stage. An action that reads
  // `msg.value` is payable; every other function refuses a call that carries value.
  bool payable = false;
  // The ABI types of the parameters and of the result where the standard names a narrower type
  // than the IR type gives (`bytes4` for an interface id, `uint8` for decimals); empty when none.
  std::vector<std::string> abi_param_types;
  std::string abi_ret_type;
  // Code the back end adds before every return: `OnErc721Received` asks a recipient that has
  // code (the second parameter) to accept the token (the third) from the first parameter.
  enum class ReturnHook : std::uint8_t { None, OnErc721Received };
  ReturnHook return_hook = ReturnHook::None;

  // The block carrying `id`, or null.
  IrBlock* find_block(BlockId id);
  const IrBlock* find_block(BlockId id) const;
  // The recorded type of `value`, or `Unknown`.
  types::Ty type_of(Value value) const;
  // Where `value` comes from, or null for a value the function never created.
  const ValueInfo* info_of(Value value) const;
};

}  // namespace zerlinth::ir
