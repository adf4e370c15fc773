#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "resolver/id.h"
#include "support/builtin_predicate.h"
#include "support/stdlib_fn.h"
#include "support/stdlib_module.h"

namespace zerlinth::resolver {

// The language-provided values. The numbers are fixed: later stages switch on them, and
// 16 is deliberately left without a name.
enum class BuiltinValueKind : std::uint32_t {
  Caller = 0,
  Now = 1,
  CurrentBlock = 2,
  Block = 3,
  Msg = 4,
  Deployer = 5,
  This = 6,
  ZeroAddress = 7,
  Owner = 8,
  ThisChain = 9,
  OtherChain = 10,
  Phase = 11,
  ProofPayload = 12,
  OpensAt = 13,
  ClosesAt = 14,
  OpenedAt = 15,
  Parties = 17,
  Guardians = 18,
  Admin = 19,
  Holders = 20,
  Tally = 21,
  Posts = 22,
};

// The source word of a built-in value ("caller", "zero_address", ...).
std::string_view builtin_value_name(BuiltinValueKind value);
// The built-in value whose source word is `word`, if any.
std::optional<BuiltinValueKind> builtin_value_named(std::string_view word);

// The standard-library modules; the module types and the IR share these numbers.
using StdlibModuleKind = zerlinth::StdlibModuleKind;
using zerlinth::kStdlibModuleCount;
using zerlinth::stdlib_module_name;

// The built-in functions and principal predicates; the IR shares these numbers.
using StdlibFnKind = zerlinth::StdlibFnKind;
using zerlinth::kStdlibFnCount;
using zerlinth::stdlib_fn_name;
using BuiltinPredicate = zerlinth::BuiltinPredicate;

// What a name occurrence denotes. A small value compared by variant and payload; the
// alternatives keep the fixed order 0 to 15 that later stages rely on.
struct Binding {
  struct Field { DeclId id; friend bool operator==(Field, Field) = default; };
  struct Struct { DeclId id; friend bool operator==(Struct, Struct) = default; };
  struct Credential { DeclId id; friend bool operator==(Credential, Credential) = default; };
  struct Error { DeclId id; friend bool operator==(Error, Error) = default; };
  struct Event { DeclId id; friend bool operator==(Event, Event) = default; };
  struct Action { DeclId id; friend bool operator==(Action, Action) = default; };
  struct View { DeclId id; friend bool operator==(View, View) = default; };
  // A reveal written with a body; body-less reveals are never declarations.
  struct Reveal { DeclId id; friend bool operator==(Reveal, Reveal) = default; };
  struct SelectiveDisclosure {
    DeclId id;
    friend bool operator==(SelectiveDisclosure, SelectiveDisclosure) = default;
  };
  // A parameter, `let` name, loop variable, catch binding or lambda parameter.
  struct Local { LocalId id; friend bool operator==(Local, Local) = default; };
  struct BuiltinValue {
    BuiltinValueKind value;
    friend bool operator==(BuiltinValue, BuiltinValue) = default;
  };
  struct Predicate {
    BuiltinPredicate predicate;
    friend bool operator==(Predicate, Predicate) = default;
  };
  struct StdlibModule {
    StdlibModuleKind module;
    friend bool operator==(StdlibModule, StdlibModule) = default;
  };
  struct StdlibFn {
    StdlibFnKind function;
    friend bool operator==(StdlibFn, StdlibFn) = default;
  };
  struct ExternalContract {
    DeclId id;
    friend bool operator==(ExternalContract, ExternalContract) = default;
  };
  // An occurrence that was looked up without success (and already reported, except for
  // events and errors outside `module` and `record` constructs).
  struct Unresolved { friend bool operator==(Unresolved, Unresolved) = default; };

  using Variant = std::variant<Field, Struct, Credential, Error, Event, Action, View, Reveal,
                               SelectiveDisclosure, Local, BuiltinValue, Predicate, StdlibModule,
                               StdlibFn, ExternalContract, Unresolved>;
  Variant value;

  Binding() : value(Unresolved{}) {}
  // Any alternative converts to a Binding: `table.record(span, Binding::Local{id})`.
  template <class Alternative>
    requires std::is_constructible_v<Variant, Alternative> &&
             (!std::is_same_v<std::remove_cvref_t<Alternative>, Binding>)
  Binding(Alternative alternative) : value(std::move(alternative)) {}

  // The alternative's number, 0 (`Field`) to 15 (`Unresolved`).
  std::size_t index() const { return value.index(); }
  template <class Alternative>
  bool is() const { return std::holds_alternative<Alternative>(value); }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&value); }
  // The declaration of the nine declaration alternatives and `ExternalContract`.
  std::optional<DeclId> decl_id() const;

  friend bool operator==(const Binding&, const Binding&) = default;
};

// A readable form for test output and debugging: "Field(3)", "BuiltinValue(caller)".
std::string to_string(const Binding& binding);
std::ostream& operator<<(std::ostream& out, const Binding& binding);

}  // namespace zerlinth::resolver
