#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "ir/id.h"
#include "support/dense_table.h"

namespace zerlinth::ir {

// A map from the values of one function to `T`, stored by value number in a `DenseTable`: a
// function numbers its values densely from 0, so a lookup is one index and an entry costs its
// own size instead of a hash node. The interface is the subset of a map's that the stages use
// (`find`/`end`, `insert_or_assign`, `emplace`, `size`); an entry's mapped value is its
// `second`, so `found->second` reads as with a map, while the key stays implicit in the slot.
template <class T>
class ValueMap {
 public:
  struct Entry {
    T second;
  };

  ValueMap() = default;
  // Room for the value numbers below `expected`.
  explicit ValueMap(std::size_t expected) : slots_(expected) {}

  // The entry of `value`, or `end()` when it has none.
  const Entry* find(Value value) const {
    const std::optional<Entry>* slot = slots_.find(value.index);
    return slot != nullptr && slot->has_value() ? &**slot : nullptr;
  }
  Entry* find(Value value) { return const_cast<Entry*>(std::as_const(*this).find(value)); }
  const Entry* end() const { return nullptr; }
  Entry* end() { return nullptr; }
  bool contains(Value value) const { return find(value) != nullptr; }

  // Sets the entry of `value`, replacing any earlier one.
  void insert_or_assign(Value value, T mapped) {
    std::optional<Entry>& slot = slots_.at(value.index);
    if (!slot) ++size_;
    slot.emplace(Entry{std::move(mapped)});
  }
  // Sets the entry of `value` unless it has one; true when it was set.
  bool emplace(Value value, T mapped) {
    std::optional<Entry>& slot = slots_.at(value.index);
    if (slot) return false;
    slot.emplace(Entry{std::move(mapped)});
    ++size_;
    return true;
  }

  // The number of values with an entry.
  std::size_t size() const { return size_; }
  // Gives back the room reserved beyond the highest value number.
  void shrink_to_fit() { slots_.shrink_to_fit(); }

 private:
  DenseTable<std::optional<Entry>> slots_;
  std::size_t size_ = 0;
};

}  // namespace zerlinth::ir
