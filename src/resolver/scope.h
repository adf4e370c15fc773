#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "parser/ast.h"
#include "resolver/binding.h"
#include "support/flat_map.h"

namespace zerlinth::resolver {

// The kind of declaration body a behavior scope belongs to.
enum class BehaviorKind : std::uint8_t { Action, View, Reveal, OnDestroy, Migrate, SelectiveDisclosure };

// What a scope belongs to.
struct ScopeKind {
  struct Root { friend bool operator==(Root, Root) = default; };
  struct File { friend bool operator==(File, File) = default; };
  struct Construct {
    parser::ConstructKind kind;
    friend bool operator==(Construct, Construct) = default;
  };
  struct Version {
    std::uint32_t number;
    friend bool operator==(Version, Version) = default;
  };
  struct Behavior {
    BehaviorKind kind;
    friend bool operator==(Behavior, Behavior) = default;
  };
  // A statement block, match arm, catch handler, loop body or lambda.
  struct Block { friend bool operator==(Block, Block) = default; };

  using Variant = std::variant<Root, File, Construct, Version, Behavior, Block>;
  Variant value;

  template <class Alternative>
    requires std::is_constructible_v<Variant, Alternative> &&
             (!std::is_same_v<std::remove_cvref_t<Alternative>, ScopeKind>)
  ScopeKind(Alternative alternative) : value(alternative) {}

  template <class Alternative>
  bool is() const { return std::holds_alternative<Alternative>(value); }
  friend bool operator==(const ScopeKind&, const ScopeKind&) = default;
};

// One lexical scope. `names` is ordered by byte-wise comparison of the names; binding a
// name again replaces its binding.
struct Scope {
  std::optional<ScopeId> parent;  // absent only for the root
  ScopeKind kind;
  diag::Span span;  // the source range the scope belongs to; informational
  std::map<std::string, Binding, std::less<>> names;
};

// Every scope of one file. Scopes are appended and never removed, so a ScopeId stays valid;
// scope 0 is the root.
class ScopeArena {
 public:
  ScopeArena() = default;
  // A copy indexes its own scopes: an index points into the scope it belongs to.
  ScopeArena(const ScopeArena& other);
  ScopeArena& operator=(const ScopeArena& other);
  ScopeArena(ScopeArena&&) = default;
  ScopeArena& operator=(ScopeArena&&) = default;

  // Appends a scope with no names and returns its id.
  ScopeId push(std::optional<ScopeId> parent, ScopeKind kind, diag::Span span);
  // Binds `name` in scope `id` itself, replacing an earlier binding of it there.
  void bind(ScopeId id, std::string_view name, Binding binding);

  // The binding of `name` in `start`, else in its parent, and so on up to the root.
  std::optional<Binding> lookup(std::string_view name, ScopeId start) const;
  // The binding of `name` in scope `id` itself, ignoring its parents.
  std::optional<Binding> lookup_here(std::string_view name, ScopeId id) const;
  // The names of `start` in ascending byte-wise order, then those of its parent, and so
  // on to the root; each name once, at its innermost occurrence.
  std::vector<std::string> visible_names(ScopeId start) const;

  const Scope& get(ScopeId id) const { return scopes_.at(id.index); }
  std::size_t size() const { return scopes_.size(); }
  const std::vector<Scope>& scopes() const { return scopes_; }

 private:
  // A scope with this many names is also looked up by hash: a construct scope holds every
  // declaration of the file, and each name use would otherwise compare strings down a tree.
  static constexpr std::size_t kIndexedFrom = 16;
  using NameIndex = FlatMap<std::string_view, Binding*>;

  // One of 64 bits picked from a name's first and last bytes and its length: a scope whose
  // `name_bits_` lack a name's bit does not bind it, so a lookup passes it without a search.
  static std::uint64_t name_bit(std::string_view name) {
    if (name.empty()) return 1;
    const auto first = static_cast<unsigned char>(name.front());
    const auto last = static_cast<unsigned char>(name.back());
    return std::uint64_t{1} << ((first * 7u + last * 13u + name.size() * 31u) & 63u);
  }
  const Binding* find_here(std::string_view name, std::size_t scope) const;
  void index_scope(std::size_t scope);

  std::vector<Scope> scopes_;
  // Per scope, null until it holds kIndexedFrom names; entries point into `names`, whose
  // nodes stay where they are when the scope itself moves.
  std::vector<std::unique_ptr<NameIndex>> indexes_;
  // Per scope, the `name_bit` of every name it binds.
  std::vector<std::uint64_t> name_bits_;
};

}  // namespace zerlinth::resolver
