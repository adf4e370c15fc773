#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
  std::unordered_map<diag::Span, Binding> bindings;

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
    for (const LocalInfo& info : locals) {
      if (info.span == name_span) return &info;
    }
    return nullptr;
  }
};

}  // namespace zerlinth::resolver
