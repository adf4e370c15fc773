#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/function.h"
#include "ir/id.h"
#include "ir/instr.h"
#include "support/construct.h"
#include "support/duration.h"
#include "support/u128.h"
#include "types/domain.h"
#include "types/ty.h"

namespace zerlinth::ir {

// One storage field. `init` is set for a literal initialiser the back end can store as is;
// `slot` for an explicit `@slot(n)`.
// The part of a field's initial value that only the deployment knows.
enum class InitBase : std::uint8_t {
  None,            // the value is the constant `init`
  Deployer,        // the deploying address
  DeploymentTime,  // the deployment's time, plus the constant `init` when there is one
};

struct IrField {
  std::string name;
  types::Ty ty;
  GlobalId id;
  zerlinth::diag::Span span;
  types::PrivacyDomain domain = types::PrivacyDomain::Plaintext;
  std::optional<IrConstant> init;
  std::optional<std::uint32_t> slot;
  InitBase init_base = InitBase::None;
  // Declared `public`: readable from outside through a getter of its name.
  bool is_public = false;
};

struct IrStructField {
  std::string name;
  types::Ty ty;
  zerlinth::diag::Span span;
  // Never set by the lowering.
  bool flagged = false;
};

// A struct or credential declaration; its position in the module is its `StructTypeId`. `ty`
// is the type checker's `Struct` or `Credential` type for it (the checker numbers structs and
// credentials apart, so the two numberings differ); `Unknown` for a synthesized record.
struct IrStruct {
  std::string name;
  std::vector<IrStructField> fields;
  zerlinth::diag::Span span;
  StructTypeId id;
  types::Ty ty;
};

// One event argument: its name, type and whether it is indexed.
struct IrEventArg {
  std::string name;
  types::Ty ty;
  bool indexed = false;
};

struct IrEvent {
  std::string name;
  std::vector<IrEventArg> args;
  zerlinth::diag::Span span;
};

struct IrError {
  std::string name;
  std::vector<types::Ty> fields;
  zerlinth::diag::Span span;
};

// One choice type, with its variant names in declaration order; its position in the module is
// its number, and `ty` the type checker's `Choice` type for it.
struct IrChoice {
  std::vector<std::string> variants;
  zerlinth::diag::Span span;
  types::Ty ty;
};

// One function of an external contract; `abi_sig` is "name(type,type)".
struct IrExternalFunc {
  std::string name;
  std::string abi_sig;
  bool is_view = false;
  std::uint32_t param_count = 0;
  zerlinth::diag::Span span;
};

struct IrExternalContract {
  std::string name;
  std::vector<IrExternalFunc> functions;
  zerlinth::diag::Span span;
};

// A principal named outside any function (the recipient of a metadata allocation, the
// principal of `upgradeable_by`): what the back end can act on, and the span it was written at.
struct IrPrincipal {
  // A built-in principal by its word: "owner", "deployer", "admin", "caller", "guardians",
  // "parties" or "holders".
  struct Builtin {
    std::string name;
    friend bool operator==(const Builtin&, const Builtin&) = default;
  };
  // A principal named by an identifier: the storage field of that name, if the module has one.
  struct Field {
    std::string name;
    friend bool operator==(const Field&, const Field&) = default;
  };
  // A 20-byte address literal.
  struct AddressConstant {
    std::array<std::uint8_t, 20> bytes{};
    friend bool operator==(const AddressConstant&, const AddressConstant&) = default;
  };
  // A predicate call (`funded(...)`) by its name; its arguments are not kept.
  struct Predicate {
    std::string name;
    friend bool operator==(const Predicate&, const Predicate&) = default;
  };
  // Any other expression; nothing later can evaluate it as a principal.
  struct Expression {
    friend bool operator==(const Expression&, const Expression&) = default;
  };

  using Node = std::variant<Builtin, Field, AddressConstant, Predicate, Expression>;
  Node node = Expression{};
  zerlinth::diag::Span span;

  // True for the built-in principal spelled `name` ("deployer", "owner", ...).
  bool is_builtin(std::string_view name) const {
    const auto* builtin = std::get_if<Builtin>(&node);
    return builtin && builtin->name == name;
  }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }
  friend bool operator==(const IrPrincipal&, const IrPrincipal&) = default;
};

// The value of one metadata entry.
struct IrMetadataValue {
  struct Integer { u128 value = 0; };
  struct Text { std::string value; };
  struct Bytes { std::vector<std::uint8_t> value; };
  struct Duration {
    std::uint64_t n = 0;
    DurationUnit unit = DurationUnit::Seconds;
  };
  struct Bool { bool value = false; };
  struct List { std::vector<IrMetadataValue> items; };
  // `supply: 1000 to deployer`: an amount given to a principal.
  struct Allocation {
    u128 amount = 0;
    IrPrincipal recipient;
  };

  using Node = std::variant<Integer, Text, Bytes, Duration, Bool, List, Allocation>;
  Node node;

  template <class Alternative>
    requires types::IsAlternative<Alternative, Node>::value
  IrMetadataValue(Alternative alternative) : node(std::move(alternative)) {}

  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }
};

// The chains of `anchored_on [...]`.
struct AnchorInfo {
  std::vector<std::string> chains;
  zerlinth::diag::Span span;
};

// The principal of `upgradeable_by`.
struct UpgradeableInfo {
  IrPrincipal principal;
  zerlinth::diag::Span span;
};

// One contract in IR form: header, module-level records and functions. Everything is owned
// here; ids index the lists.
struct IrModule {
  std::string name;
  zerlinth::diag::Span span;
  zerlinth::diag::SourceId source;
  ConstructKind kind = ConstructKind::Module;
  Visibility privacy_mode = Visibility::Public;
  std::map<std::string, IrMetadataValue> metadata;
  std::optional<UpgradeableInfo> upgradeable;
  std::optional<AnchorInfo> anchor;
  std::vector<IrField> fields;
  std::vector<IrStruct> structs;
  std::vector<IrError> errors;
  std::vector<IrEvent> events;
  std::vector<IrChoice> choices;
  std::vector<IrFunction> functions;
  std::vector<IrExternalContract> external_contracts;
};

}  // namespace zerlinth::ir
