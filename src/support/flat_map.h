#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerlinth {

// A hash map for the compiler's side tables (types, domains and bindings keyed by span):
// the entries sit in one vector in insertion order, and an open-addressing index of 64-bit
// slots (hash bits and entry number) finds them. A lookup costs one probe sequence without
// a node per entry, and building the table allocates a handful of times instead of once per
// entry. The interface is the part of `std::unordered_map`'s that the stages use; iterators
// are pointers into the entry vector and, like references, stay valid until the next insert
// or erase.
template <class Key, class Value, class Hash = std::hash<Key>>
class FlatMap {
 public:
  using value_type = std::pair<Key, Value>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  iterator begin() { return entries_.data(); }
  iterator end() { return entries_.data() + entries_.size(); }
  const_iterator begin() const { return entries_.data(); }
  const_iterator end() const { return entries_.data() + entries_.size(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  void clear() {
    entries_.clear();
    slots_.clear();
  }
  // Gives back the entry vector's room beyond its entries, once a table is complete.
  void shrink_to_fit() { entries_.shrink_to_fit(); }
  void reserve(std::size_t count) {
    entries_.reserve(count);
    if (count * 2 > slots_.size()) rebuild(count * 2);
  }

  iterator find(const Key& key) {
    const std::size_t slot = find_slot(key);
    return slot == kNone ? end() : begin() + entry_of(slots_[slot]);
  }
  const_iterator find(const Key& key) const {
    const std::size_t slot = find_slot(key);
    return slot == kNone ? end() : begin() + entry_of(slots_[slot]);
  }
  bool contains(const Key& key) const { return find_slot(key) != kNone; }
  std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }

  Value& at(const Key& key) {
    const iterator found = find(key);
    if (found == end()) throw std::out_of_range("FlatMap::at: no such key");
    return found->second;
  }
  const Value& at(const Key& key) const {
    const const_iterator found = find(key);
    if (found == end()) throw std::out_of_range("FlatMap::at: no such key");
    return found->second;
  }

  // Adds `key` with `value` unless it is present; the entry and whether it was added.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const Key& key, Args&&... args) {
    const std::uint64_t hash = hash_of(key);
    const std::size_t slot = find_slot(key, hash);
    if (slot != kNone) return {begin() + entry_of(slots_[slot]), false};
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    index_new_entry(hash);
    return {end() - 1, true};
  }
  template <class V>
  std::pair<iterator, bool> emplace(const Key& key, V&& value) {
    return try_emplace(key, std::forward<V>(value));
  }
  // Sets `key` to `value`, replacing any earlier value.
  template <class V>
  std::pair<iterator, bool> insert_or_assign(const Key& key, V&& value) {
    auto [entry, added] = try_emplace(key, std::forward<V>(value));
    if (!added) entry->second = std::forward<V>(value);
    return {entry, added};
  }
  Value& operator[](const Key& key) { return try_emplace(key).first->second; }

  // Equal when both hold the same keys with equal values, in whatever order.
  friend bool operator==(const FlatMap& a, const FlatMap& b) {
    if (a.size() != b.size()) return false;
    for (const value_type& entry : a) {
      const const_iterator other = b.find(entry.first);
      if (other == b.end() || !(other->second == entry.second)) return false;
    }
    return true;
  }

  // Removes `key`; the last entry takes its place in the entry vector.
  std::size_t erase(const Key& key) {
    const std::size_t slot = find_slot(key);
    if (slot == kNone) return 0;
    const std::size_t removed = entry_of(slots_[slot]);
    remove_slot(slot);
    const std::size_t last = entries_.size() - 1;
    if (removed != last) {
      const std::size_t moved_slot = find_slot(entries_[last].first);
      slots_[moved_slot] = (slots_[moved_slot] & kHashMask) | (removed + 1);
      entries_[removed] = std::move(entries_[last]);
    }
    entries_.pop_back();
    return 1;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::uint64_t kIndexMask = 0xFFFFFFFFull;
  static constexpr std::uint64_t kHashMask = ~kIndexMask;

  static std::size_t entry_of(std::uint64_t slot) { return static_cast<std::size_t>((slot & kIndexMask) - 1); }

  // The hash, mixed so that its high half (kept in the slot) and low bits (the home slot)
  // both depend on every input bit.
  static std::uint64_t hash_of(const Key& key) {
    std::uint64_t h = static_cast<std::uint64_t>(Hash{}(key));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
  }

  std::size_t find_slot(const Key& key) const { return find_slot(key, hash_of(key)); }
  std::size_t find_slot(const Key& key, std::uint64_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = hash & kHashMask;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return kNone;
      if ((slot & kHashMask) == tag && entries_[entry_of(slot)].first == key) return at;
    }
  }

  // Indexes the entry just appended; the index stays at most half full.
  void index_new_entry(std::uint64_t hash) {
    if (entries_.size() * 2 > slots_.size()) {
      rebuild(entries_.size() * 2);
      return;
    }
    place(hash, entries_.size());
  }

  void place(std::uint64_t hash, std::size_t entry_number) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = (hash & kHashMask) | entry_number;
  }

  void rebuild(std::size_t wanted) {
    std::size_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    slots_.assign(capacity, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) place(hash_of(entries_[i].first), i + 1);
  }

  // Empties a slot and shifts later members of its probe run back, so that every key stays
  // reachable from its home slot without tombstones.
  void remove_slot(std::size_t hole) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = (hole + 1) & mask; slots_[at] != 0; at = (at + 1) & mask) {
      const std::size_t home = hash_of(entries_[entry_of(slots_[at])].first) & mask;
      // The slot may move into the hole unless its home lies cyclically in (hole, at].
      const bool home_after_hole = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
      if (home_after_hole) continue;
      slots_[hole] = slots_[at];
      hole = at;
    }
    slots_[hole] = 0;
  }

  std::vector<value_type> entries_;
  std::vector<std::uint64_t> slots_;
};

}  // namespace zerlinth
