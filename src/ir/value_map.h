#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ir/id.h"

namespace zerlinth::ir {

// A map from the values of one function to `T`, stored flat and indexed by the value's
// number: a function numbers its values densely from 0, so a lookup is one index and an
// entry costs its own size instead of a hash node. The interface is the subset of a map's
// that the stages use (`find`/`end`, `insert_or_assign`, `emplace`, `size`); entries keep
// the `{value, T}` pair shape so `found->second` reads as with a map.
template <class T>
class ValueMap {
 public:
  using Entry = std::pair<Value, T>;

  // The entry of `value`, or `end()` when it has none.
  const Entry* find(Value value) const { return present(value) ? &entries_[value.index] : nullptr; }
  Entry* find(Value value) { return present(value) ? &entries_[value.index] : nullptr; }
  const Entry* end() const { return nullptr; }
  Entry* end() { return nullptr; }
  bool contains(Value value) const { return present(value); }

  // Sets the entry of `value`, replacing any earlier one.
  void insert_or_assign(Value value, T mapped) {
    grow_to(value);
    if (!present(value)) ++size_;
    entries_[value.index] = Entry{value, std::move(mapped)};
  }
  // Sets the entry of `value` unless it has one; true when it was set.
  bool emplace(Value value, T mapped) {
    if (present(value)) return false;
    insert_or_assign(value, std::move(mapped));
    return true;
  }

  // The number of values with an entry.
  std::size_t size() const { return size_; }

 private:
  // A slot is taken when its pair names its own position; free slots hold an id that
  // cannot be theirs.
  static constexpr Value kFree{UINT32_MAX};

  bool present(Value value) const { return value.index < entries_.size() && entries_[value.index].first == value; }

  void grow_to(Value value) {
    if (value.index >= entries_.size()) entries_.resize(std::size_t{value.index} + 1, Entry{kFree, T{}});
  }

  std::vector<Entry> entries_;
  std::size_t size_ = 0;
};

}  // namespace zerlinth::ir
