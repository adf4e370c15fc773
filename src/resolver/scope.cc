#include "resolver/scope.h"

#include <unordered_set>

namespace zerlinth::resolver {

ScopeId ScopeArena::push(std::optional<ScopeId> parent, ScopeKind kind, diag::Span span) {
  scopes_.push_back(Scope{parent, kind, span, {}});
  return ScopeId{static_cast<std::uint32_t>(scopes_.size() - 1)};
}

void ScopeArena::bind(ScopeId id, std::string_view name, Binding binding) {
  auto& names = scopes_.at(id.index).names;
  auto found = names.find(name);
  if (found != names.end()) {
    found->second = binding;
  } else {
    names.emplace(std::string(name), binding);
  }
}

std::optional<Binding> ScopeArena::lookup(std::string_view name, ScopeId start) const {
  // Walks the parent chain in a loop: scope chains are as deep as the blocks they mirror.
  std::optional<ScopeId> current = start;
  while (current) {
    const Scope& scope = scopes_.at(current->index);
    auto found = scope.names.find(name);
    if (found != scope.names.end()) return found->second;
    current = scope.parent;
  }
  return std::nullopt;
}

std::optional<Binding> ScopeArena::lookup_here(std::string_view name, ScopeId id) const {
  const Scope& scope = scopes_.at(id.index);
  auto found = scope.names.find(name);
  if (found == scope.names.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> ScopeArena::visible_names(ScopeId start) const {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  std::optional<ScopeId> current = start;
  while (current) {
    const Scope& scope = scopes_.at(current->index);
    for (const auto& entry : scope.names) {
      if (seen.insert(entry.first).second) names.push_back(entry.first);
    }
    current = scope.parent;
  }
  return names;
}

}  // namespace zerlinth::resolver
