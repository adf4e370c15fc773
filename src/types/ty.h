#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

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

class Ty;

// The alternatives of a `Ty`, named `Ty::Amount`, `Ty::Map`, ... everywhere else.
namespace ty_node {
struct Amount;
struct Time;
struct Duration;
struct Hash;
struct Text;
struct Address;
struct Bool;
struct Bytes;
struct PqKey;
struct Choice;
struct Struct;
struct Credential;
struct Ciphertext;
struct List;
struct Map;
struct PriorityQueue;
struct Shares;
struct Fn;
struct StdlibModule;
struct Namespace;
struct Unit;
struct Unknown;
}  // namespace ty_node

// The semantic type of a value: a handle on one immutable, shared node. Copies share the
// node (types are copied on every name use and stored with every expression and IR value),
// so a `Ty` is one pointer wide; equality is structural. The variant order is the variant
// number, which the lowering and the back end rely on.
class Ty {
 public:
  using Amount = ty_node::Amount;
  using Time = ty_node::Time;
  using Duration = ty_node::Duration;
  using Hash = ty_node::Hash;
  using Text = ty_node::Text;
  using Address = ty_node::Address;
  using Bool = ty_node::Bool;
  using Bytes = ty_node::Bytes;
  using PqKey = ty_node::PqKey;
  using Choice = ty_node::Choice;
  using Struct = ty_node::Struct;
  using Credential = ty_node::Credential;
  using Ciphertext = ty_node::Ciphertext;
  using List = ty_node::List;
  using Map = ty_node::Map;
  using PriorityQueue = ty_node::PriorityQueue;
  using Shares = ty_node::Shares;
  using Fn = ty_node::Fn;
  using StdlibModule = ty_node::StdlibModule;
  using Namespace = ty_node::Namespace;
  using Unit = ty_node::Unit;
  using Unknown = ty_node::Unknown;

  using Node = std::variant<Amount, Time, Duration, Hash, Text, Address, Bool, Bytes, PqKey, Choice, Struct,
                            Credential, Ciphertext, List, Map, PriorityQueue, Shares, Fn, StdlibModule, Namespace,
                            Unit, Unknown>;

  // Variant numbers of the alternatives that other stages test for by number.
  static constexpr std::size_t kCiphertextIndex = 12;

  // `Unknown`.
  Ty() noexcept;
  // Any alternative converts to a Ty: `Ty t = Ty::Amount{};`.
  template <class Alternative>
    requires IsAlternative<Alternative, Node>::value
  Ty(Alternative alternative);
  Ty(const Ty& other) noexcept;
  // A moved-from Ty is `Unknown`.
  Ty(Ty&& other) noexcept;
  Ty& operator=(const Ty& other) noexcept;
  Ty& operator=(Ty&& other) noexcept;
  ~Ty();

  // Builders for the common shapes.
  static Ty amount();
  static Ty time();
  static Ty duration();
  static Ty hash();
  static Ty text();
  static Ty address();
  static Ty boolean();
  static Ty bytes();
  static Ty pq_key();
  static Ty unit();
  static Ty unknown();
  static Ty ciphertext(Ty inner);
  static Ty list(Ty element);
  static Ty map(Ty key, Ty value);
  static Ty priority_queue(Ty key, Ty value, Ordering ordering);
  static Ty shares(std::uint32_t n, std::uint32_t k);
  static Ty fn(std::vector<Ty> params, Ty ret);

  // The shared node; valid while this Ty (or any copy of it) lives.
  const Node& node() const;
  // The variant number, 0 (`Amount`) to 21 (`Unknown`).
  std::size_t variant_number() const;
  template <class Alternative>
  bool is() const;
  template <class Alternative>
  const Alternative* get_if() const;
  bool is_unknown() const;
  bool is_ciphertext() const;

  // The text of the type in diagnostics; struct, credential and choice names come from `table`.
  std::string render(const TypeTable& table) const;
  // `Ciphertext` of the type, unless it already is one (encryption is never doubled).
  static Ty wrap_ciphertext(Ty ty);

  friend bool operator==(const Ty& a, const Ty& b);

 private:
  struct Rep;
  void retain() const noexcept;
  void release() noexcept;
  // Out of line: freeing a node is rare, and the compiler cannot see that the never-freed
  // constant nodes never get here.
  static void destroy(const Rep* rep) noexcept;
  // The one shared node of an alternative without fields.
  template <class Alternative>
  static const Rep* leaf_rep() noexcept;

  const Rep* rep_;
};

namespace ty_node {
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
  Ty inner;
  friend bool operator==(const Ciphertext&, const Ciphertext&) = default;
};
struct List {
  Ty element;
  friend bool operator==(const List&, const List&) = default;
};
struct Map {
  Ty key;
  Ty value;
  friend bool operator==(const Map&, const Map&) = default;
};
struct PriorityQueue {
  Ty key;
  Ty value;
  Ordering ordering = Ordering::Max;
  friend bool operator==(const PriorityQueue&, const PriorityQueue&) = default;
};
struct Shares {
  std::uint32_t n = 0;
  std::uint32_t k = 0;
  Ty parties_ty;
  friend bool operator==(const Shares&, const Shares&) = default;
};
struct Fn {
  std::vector<Ty> params;
  Ty ret;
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
}  // namespace ty_node

// The shared node and its count of handles; the nodes of field-less alternatives are never
// counted nor freed.
struct Ty::Rep {
  mutable std::atomic<std::uint32_t> handles;
  bool immortal;
  Node node;
};

template <class Alternative>
const Ty::Rep* Ty::leaf_rep() noexcept {
  // Never destroyed, so a Ty that outlives static destruction still reads a valid node.
  union Storage {
    Rep rep;
    ~Storage() {}
  };
  static constinit const Storage storage{Rep{1, true, Node(std::in_place_type<Alternative>)}};
  return &storage.rep;
}

template <class Alternative>
  requires IsAlternative<Alternative, Ty::Node>::value
Ty::Ty(Alternative alternative) {
  if constexpr (std::is_empty_v<Alternative>) {
    rep_ = leaf_rep<Alternative>();
  } else {
    rep_ = new Rep{1, false, Node(std::in_place_type<Alternative>, std::move(alternative))};
  }
}

inline Ty::Ty() noexcept : rep_(leaf_rep<Unknown>()) {}
inline Ty::Ty(const Ty& other) noexcept : rep_(other.rep_) { retain(); }
inline Ty::Ty(Ty&& other) noexcept : rep_(std::exchange(other.rep_, leaf_rep<Unknown>())) {}
inline Ty& Ty::operator=(const Ty& other) noexcept {
  other.retain();
  release();
  rep_ = other.rep_;
  return *this;
}
inline Ty& Ty::operator=(Ty&& other) noexcept {
  if (this != &other) {
    release();
    rep_ = std::exchange(other.rep_, leaf_rep<Unknown>());
  }
  return *this;
}
inline Ty::~Ty() { release(); }

inline void Ty::retain() const noexcept {
  if (!rep_->immortal) rep_->handles.fetch_add(1, std::memory_order_relaxed);
}
inline void Ty::release() noexcept {
  if (!rep_->immortal && rep_->handles.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(rep_);
}

inline const Ty::Node& Ty::node() const { return rep_->node; }
template <class Alternative>
bool Ty::is() const {
  return std::holds_alternative<Alternative>(node());
}
template <class Alternative>
const Alternative* Ty::get_if() const {
  return std::get_if<Alternative>(&node());
}
inline std::size_t Ty::variant_number() const { return node().index(); }
inline bool Ty::is_unknown() const { return is<Unknown>(); }
inline bool Ty::is_ciphertext() const { return is<Ciphertext>(); }

inline bool operator==(const Ty& a, const Ty& b) { return a.rep_ == b.rep_ || a.rep_->node == b.rep_->node; }

inline Ty Ty::amount() { return Amount{}; }
inline Ty Ty::time() { return Time{}; }
inline Ty Ty::duration() { return Duration{}; }
inline Ty Ty::hash() { return Hash{}; }
inline Ty Ty::text() { return Text{}; }
inline Ty Ty::address() { return Address{}; }
inline Ty Ty::boolean() { return Bool{}; }
inline Ty Ty::bytes() { return Bytes{}; }
inline Ty Ty::pq_key() { return PqKey{}; }
inline Ty Ty::unit() { return Unit{}; }
inline Ty Ty::unknown() { return Unknown{}; }
inline Ty Ty::ciphertext(Ty inner) { return Ciphertext{std::move(inner)}; }
inline Ty Ty::list(Ty element) { return List{std::move(element)}; }
inline Ty Ty::map(Ty key, Ty value) { return Map{std::move(key), std::move(value)}; }
inline Ty Ty::priority_queue(Ty key, Ty value, Ordering ordering) {
  return PriorityQueue{std::move(key), std::move(value), ordering};
}
inline Ty Ty::shares(std::uint32_t n, std::uint32_t k) { return Shares{n, k, list(address())}; }
inline Ty Ty::fn(std::vector<Ty> params, Ty ret) { return Fn{std::move(params), std::move(ret)}; }

// The type with every struct, credential, choice, priority queue and shares in it, also inside
// lists, maps and ciphertexts, replaced by `Unknown`: the shape a declared type has when only
// its syntax is read, without the declarations its names stand for.
Ty erase_named(const Ty& ty);
// `erase_named`, except that a choice stays: it is one word wherever it goes.
Ty erase_records(const Ty& ty);

// Renders with an empty table (ids show as "struct#0"); used by test output.
std::ostream& operator<<(std::ostream& out, const Ty& ty);

}  // namespace zerlinth::types
