#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/flat_map.h"
#include "diag/diagnostic.h"
#include "resolver/binding.h"

namespace zerlinth::resolver {

// The kind of a registered declaration, numbered 0 to 9.
enum class DeclKind : std::uint8_t {
  Field,
  Struct,
  Credential,
  Error,
  Event,
  Action,
  View,
  Reveal,
  SelectiveDisclosure,
  ExternalContract,
};

// The kind of a local name, numbered 0 to 3. `Param` covers lambda parameters too.
enum class LocalKind : std::uint8_t { Param, Let, LoopVar, CatchBinding };

// The binding a name of a declaration of `kind` receives: the alternative of the same name.
Binding decl_binding(DeclKind kind, DeclId id);

// One registered declaration. `span` is the declaring name's span, like `name_span`.
struct DeclInfo {
  std::string name;
  diag::Span name_span;
  DeclId id;
  ScopeId scope;
  diag::Span span;
  DeclKind kind = DeclKind::Field;
  friend bool operator==(const DeclInfo&, const DeclInfo&) = default;
};

// One introduced local. `span` is the declaring name's span, like `name_span`.
struct LocalInfo {
  std::string name;
  diag::Span name_span;
  LocalId id;
  ScopeId scope;
  diag::Span span;
  LocalKind kind = LocalKind::Param;
  friend bool operator==(const LocalInfo&, const LocalInfo&) = default;
};

// The resolver's result tables. `bindings` holds name uses only, keyed by the use's span;
// declaring names have no entry (find the local a declaration introduced with
// `local_declared_at`).
struct BindingTable {
  std::vector<DeclInfo> decls;
  std::vector<LocalInfo> locals;
  FlatMap<diag::Span, Binding> bindings;

  // Gives back the room the lists and indexes grew beyond their entries; for a complete table.
  void shrink_to_fit() {
    decls.shrink_to_fit();
    locals.shrink_to_fit();
    bindings.shrink_to_fit();
    decl_at_name_span_.shrink_to_fit();
    local_at_name_span_.shrink_to_fit();
  }

  // Appends a declaration or a local and indexes it, so that the lookups below stay
  // constant-time however large the program is.
  void add_decl(DeclInfo info) {
    const auto index = static_cast<std::uint32_t>(decls.size());
    decl_at_name_span_.emplace(info.name_span, index);
    first_decl_named_.emplace(decl_key(info.kind, info.name), index);
    decls.push_back(std::move(info));
  }
  void add_local(LocalInfo info) {
    local_at_name_span_.emplace(info.span, static_cast<std::uint32_t>(locals.size()));
    locals.push_back(std::move(info));
  }

  // Enters the binding of `span`, replacing an earlier one.
  void record(diag::Span span, Binding binding) { bindings.insert_or_assign(span, binding); }
  // The binding recorded at `span`, or nothing when no name use lies there.
  std::optional<Binding> get(diag::Span span) const {
    auto found = bindings.find(span);
    if (found == bindings.end()) return std::nullopt;
    return found->second;
  }

  const DeclInfo& decl(DeclId id) const { return decls.at(id.index); }
  const LocalInfo& local(LocalId id) const { return locals.at(id.index); }
  // The local whose declaring name has `name_span`, or null (a duplicate parameter has none).
  const LocalInfo* local_declared_at(diag::Span name_span) const {
    const auto found = local_at_name_span_.find(name_span);
    return found == local_at_name_span_.end() ? nullptr : &locals[found->second];
  }
  // The first declaration registered for the name at `name_span` (versions register twice).
  const DeclInfo* decl_declared_at(diag::Span name_span) const {
    const auto found = decl_at_name_span_.find(name_span);
    return found == decl_at_name_span_.end() ? nullptr : &decls[found->second];
  }
  // The first declaration of `kind` named `name`, in registration order.
  const DeclInfo* first_decl_named(DeclKind kind, std::string_view name) const {
    const auto found = first_decl_named_.find(decl_key(kind, name));
    return found == first_decl_named_.end() ? nullptr : &decls[found->second];
  }

 private:
  static std::string decl_key(DeclKind kind, std::string_view name) {
    std::string key(1, static_cast<char>(kind));
    key += name;
    return key;
  }

  FlatMap<diag::Span, std::uint32_t> decl_at_name_span_;
  std::unordered_map<std::string, std::uint32_t> first_decl_named_;
  FlatMap<diag::Span, std::uint32_t> local_at_name_span_;
};

}  // namespace zerlinth::resolver
