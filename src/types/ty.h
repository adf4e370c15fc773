#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "support/box.h"
#include "support/id.h"
#include "support/stdlib_module.h"

namespace zerlinth::types {

struct TypeTable;

template <class T, class Variant>
struct IsAlternative : std::false_type {};
template <class T, class... Alternatives>
struct IsAlternative<T, std::variant<Alternatives...>>
    : std::bool_constant<(std::is_same_v<T, Alternatives> || ...)> {};

struct StructTag {};
struct CredentialTag {};
struct ChoiceTypeTag {};
// Index into the table's struct list.
using StructId = Id<StructTag>;
// Index into the table's credential list.
using CredentialId = Id<CredentialTag>;
// Index into the table's list of inline choice types.
using ChoiceTypeId = Id<ChoiceTypeTag>;

// The ordering of a priority queue.
enum class Ordering : std::uint8_t { Max = 0, Min = 1 };
// A built-in namespace value (`msg`, `block`).
enum class Namespace : std::uint8_t { Msg = 0, Block = 1 };
// A standard-library module: the one module numbering the resolver binds and the IR calls by.
using StdlibModuleTag = zerlinth::StdlibModuleKind;

// Debug forms: the variant names as written ("Max", "Msg", "PQKeys"), and "StructId(3)".
std::string_view to_string(Ordering ordering);
std::string_view to_string(Namespace ns);
std::string_view to_string(StdlibModuleTag tag);
std::string to_string(StructId id);
std::string to_string(CredentialId id);
std::string to_string(ChoiceTypeId id);

// The semantic type of a value. The variant order is the variant number, which the lowering
// and the back end rely on. Boxed parts are owned: copies are deep, equality is structural.
struct Ty {
  struct Amount { friend bool operator==(const Amount&, const Amount&) = default; };
  struct Time { friend bool operator==(const Time&, const Time&) = default; };
  struct Duration { friend bool operator==(const Duration&, const Duration&) = default; };
  struct Hash { friend bool operator==(const Hash&, const Hash&) = default; };
  struct Text { friend bool operator==(const Text&, const Text&) = default; };
  struct Address { friend bool operator==(const Address&, const Address&) = default; };
  struct Bool { friend bool operator==(const Bool&, const Bool&) = default; };
  struct Bytes { friend bool operator==(const Bytes&, const Bytes&) = default; };
  struct PqKey { friend bool operator==(const PqKey&, const PqKey&) = default; };
  struct Choice {
    ChoiceTypeId id;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Struct {
    StructId id;
    friend bool operator==(const Struct&, const Struct&) = default;
  };
  struct Credential {
    CredentialId id;
    friend bool operator==(const Credential&, const Credential&) = default;
  };
  struct Ciphertext {
    Box<Ty> inner;
    friend bool operator==(const Ciphertext&, const Ciphertext&) = default;
  };
  struct List {
    Box<Ty> element;
    friend bool operator==(const List&, const List&) = default;
  };
  struct Map {
    Box<Ty> key;
    Box<Ty> value;
    friend bool operator==(const Map&, const Map&) = default;
  };
  struct PriorityQueue {
    Box<Ty> key;
    Box<Ty> value;
    Ordering ordering = Ordering::Max;
    friend bool operator==(const PriorityQueue&, const PriorityQueue&) = default;
  };
  struct Shares {
    std::uint32_t n = 0;
    std::uint32_t k = 0;
    Box<Ty> parties_ty;
    friend bool operator==(const Shares&, const Shares&) = default;
  };
  struct Fn {
    std::vector<Ty> params;
    Box<Ty> ret;
    friend bool operator==(const Fn&, const Fn&) = default;
  };
  struct StdlibModule {
    StdlibModuleTag tag = StdlibModuleTag::PQKeys;
    friend bool operator==(const StdlibModule&, const StdlibModule&) = default;
  };
  struct Namespace {
    types::Namespace which = types::Namespace::Msg;
    friend bool operator==(const Namespace&, const Namespace&) = default;
  };
  struct Unit { friend bool operator==(const Unit&, const Unit&) = default; };
  struct Unknown { friend bool operator==(const Unknown&, const Unknown&) = default; };

  using Node = std::variant<Amount, Time, Duration, Hash, Text, Address, Bool, Bytes, PqKey, Choice, Struct,
                            Credential, Ciphertext, List, Map, PriorityQueue, Shares, Fn, StdlibModule, Namespace,
                            Unit, Unknown>;
  Node node = Unknown{};

  // Variant numbers of the alternatives that other stages test for by number.
  static constexpr std::size_t kCiphertextIndex = 12;

  Ty() = default;
  // Any alternative converts to a Ty: `Ty t = Ty::Amount{};`.
  template <class Alternative>
    requires IsAlternative<Alternative, Node>::value
  Ty(Alternative alternative) : node(std::in_place_type<Alternative>, std::move(alternative)) {}

  // Builders for the common shapes.
  static Ty amount() { return Amount{}; }
  static Ty time() { return Time{}; }
  static Ty duration() { return Duration{}; }
  static Ty hash() { return Hash{}; }
  static Ty text() { return Text{}; }
  static Ty address() { return Address{}; }
  static Ty boolean() { return Bool{}; }
  static Ty bytes() { return Bytes{}; }
  static Ty pq_key() { return PqKey{}; }
  static Ty unit() { return Unit{}; }
  static Ty unknown() { return Unknown{}; }
  static Ty ciphertext(Ty inner) { return Ciphertext{std::move(inner)}; }
  static Ty list(Ty element) { return List{std::move(element)}; }
  static Ty map(Ty key, Ty value) { return Map{std::move(key), std::move(value)}; }
  static Ty priority_queue(Ty key, Ty value, Ordering ordering) {
    return PriorityQueue{std::move(key), std::move(value), ordering};
  }
  static Ty shares(std::uint32_t n, std::uint32_t k) { return Shares{n, k, list(address())}; }
  static Ty fn(std::vector<Ty> params, Ty ret) { return Fn{std::move(params), std::move(ret)}; }

  // The variant number, 0 (`Amount`) to 21 (`Unknown`).
  std::size_t variant_number() const { return node.index(); }
  template <class Alternative>
  bool is() const { return std::holds_alternative<Alternative>(node); }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }
  bool is_unknown() const { return is<Unknown>(); }
  bool is_ciphertext() const { return is<Ciphertext>(); }

  // The text of the type in diagnostics; struct, credential and choice names come from `table`.
  std::string render(const TypeTable& table) const;
  // `Ciphertext` of the type, unless it already is one (encryption is never doubled).
  static Ty wrap_ciphertext(Ty ty);

  friend bool operator==(const Ty&, const Ty&) = default;
};

// Renders with an empty table (ids show as "struct#0"); used by test output.
std::ostream& operator<<(std::ostream& out, const Ty& ty);

}  // namespace zerlinth::types
