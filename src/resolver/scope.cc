/*
 * Stores scopes by id in three parallel vectors: the scope with its ordered names, an optional
 * hash index, and a word of name bits. Binding a name updates all that apply, so they must change
 * together. A lookup tests the bits first, then asks the index or, in a small scope, the tree, and
 * moves on to the parent when the name is absent.
 */
#include "resolver/scope.h"

#include <unordered_set>

namespace zerlinth::resolver {

// The copied maps have nodes of their own, so each index is rebuilt rather than copied.
ScopeArena::ScopeArena(const ScopeArena& other)
    : scopes_(other.scopes_), indexes_(other.scopes_.size()), name_bits_(other.name_bits_) {
  for (std::size_t scope = 0; scope < scopes_.size(); ++scope) {
    if (other.indexes_[scope]) index_scope(scope);
  }
}

// The copy is complete before the move replaces anything, so a failed allocation leaves this arena
// as it was.
ScopeArena& ScopeArena::operator=(const ScopeArena& other) {
  if (this != &other) *this = ScopeArena(other);
  return *this;
}

ScopeId ScopeArena::push(std::optional<ScopeId> parent, ScopeKind kind, diag::Span span) {
  scopes_.push_back(Scope{parent, kind, span, {}});
  indexes_.emplace_back();
  name_bits_.push_back(0);
  return ScopeId{static_cast<std::uint32_t>(scopes_.size() - 1)};
}

void ScopeArena::index_scope(std::size_t scope) {
  auto index = std::make_unique<NameIndex>();
  index->reserve(scopes_[scope].names.size() * 2);
  // Keys view the strings inside the map nodes, which stay put because names are never erased.
  for (auto& [name, binding] : scopes_[scope].names) index->emplace(std::string_view(name), &binding);
  indexes_[scope] = std::move(index);
}

const Binding* ScopeArena::find_here(std::string_view name, std::size_t scope) const {
  if (const NameIndex* index = indexes_[scope].get()) {
    const auto found = index->find(name);
    return found == index->end() ? nullptr : found->second;
  }
  const auto& names = scopes_[scope].names;
  const auto found = names.find(name);
  return found == names.end() ? nullptr : &found->second;
}

// `at` throws for an unknown id before the unchecked accesses that follow.
void ScopeArena::bind(ScopeId id, std::string_view name, Binding binding) {
  auto& names = scopes_.at(id.index).names;
  NameIndex* index = indexes_[id.index].get();
  // A large scope answers by hash whether the name is bound; the tree is then walked once,
  // to insert, instead of once to look and once more to insert.
  if (index != nullptr) {
    // Writing through the pointer changes the tree's own entry, so both agree.
    if (const auto found = index->find(name); found != index->end()) {
      *found->second = binding;
      return;
    }
  }
  const auto at = names.lower_bound(name);
  if (at != names.end() && at->first == name) {
    at->second = binding;
    return;
  }
  // `at` is the insertion point already found, so the hint saves a second search.
  const auto added = names.emplace_hint(at, std::string(name), binding);
  name_bits_[id.index] |= name_bit(name);
  if (index != nullptr) {
    // The key must view the stored string, as the caller's `name` may not outlive the call.
    index->emplace(std::string_view(added->first), &added->second);
  } else if (names.size() >= kIndexedFrom) {
    index_scope(id.index);
  }
}

std::optional<Binding> ScopeArena::lookup(std::string_view name, ScopeId start) const {
  // Walks the parent chain in a loop: scope chains are as deep as the blocks they mirror.
  const std::uint64_t bit = name_bit(name);
  std::optional<ScopeId> current = start;
  while (current) {
    const Scope& scope = scopes_.at(current->index);
    // A set bit proves nothing: "owner" and "offer" share first byte, last byte and length, hence
    // one bit.
    if ((name_bits_[current->index] & bit) != 0) {
      if (const Binding* found = find_here(name, current->index)) return *found;
    }
    current = scope.parent;
  }
  return std::nullopt;
}

std::optional<Binding> ScopeArena::lookup_here(std::string_view name, ScopeId id) const {
  (void)scopes_.at(id.index);
  if ((name_bits_[id.index] & name_bit(name)) == 0) return std::nullopt;
  if (const Binding* found = find_here(name, id.index)) return *found;
  return std::nullopt;
}

std::vector<std::string> ScopeArena::visible_names(ScopeId start) const {
  std::vector<std::string> names;
  // Views the arena's strings, since those in `names` can move as it grows.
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
