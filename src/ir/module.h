#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/function.h"
#include "ir/id.h"
#include "ir/instr.h"
#include "parser/ast.h"
#include "privacy/domain.h"
#include "support/u128.h"
#include "types/ty.h"

namespace zerlinth::ir {

// One storage field. `init` is set for a literal initialiser the back end can store as is;
// `slot` for an explicit `@slot(n)`.
struct IrField {
  std::string name;
  types::Ty ty;
  GlobalId id;
  zerlinth::diag::Span span;
  privacy::PrivacyDomain domain = privacy::PrivacyDomain::Plaintext;
  std::optional<IrConstant> init;
  std::optional<std::uint32_t> slot;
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

// One choice type, with its variant names in declaration order.
struct IrChoice {
  std::vector<std::string> variants;
  zerlinth::diag::Span span;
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

// The value of one metadata entry.
struct IrMetadataValue {
  struct Integer { u128 value = 0; };
  struct Text { std::string value; };
  struct Bytes { std::vector<std::uint8_t> value; };
  struct Duration {
    std::uint64_t n = 0;
    lexer::DurationUnit unit = lexer::DurationUnit::Seconds;
  };
  struct Bool { bool value = false; };
  struct List { std::vector<IrMetadataValue> items; };
  // `supply: 1000 to deployer`: an amount given to a principal.
  struct Allocation {
    u128 amount = 0;
    parser::Principal recipient;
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
  parser::Principal principal;
  zerlinth::diag::Span span;
};

// One contract in IR form: header, module-level records and functions. Everything is owned
// here; ids index the lists.
struct IrModule {
  std::string name;
  zerlinth::diag::Span span;
  zerlinth::diag::SourceId source;
  parser::ConstructKind kind = parser::ConstructKind::Module;
  parser::Visibility privacy_mode = parser::Visibility::Public;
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
