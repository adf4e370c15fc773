#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/optional_box.h"

namespace zerlinth {

// A table keyed by numbers that are handed out densely from 0, such as the values or blocks
// of one function: a vector indexed by the number. A number far past what the vector holds
// (a damaged or hand-built function's) goes to a side map instead, so a stray number cannot
// make the table huge. `at` creates an entry as `T{}`; `find` gives null for a number beyond
// the entries made so far; `get` reads a missing entry as `T{}`.
template <class T>
class DenseTable {
 public:
  DenseTable() = default;
  // Room for the numbers below `expected`; numbers up to twice that stay in the vector.
  explicit DenseTable(std::size_t expected) { dense_.reserve(expected); }

  T& at(std::uint32_t index) {
    if (sparse_) {
      if (auto found = sparse_->find(index); found != sparse_->end()) return found->second;
    }
    if (index < dense_.size()) return dense_[index];
    // The next number in sequence, the common case, appends without a resize call.
    if (index == dense_.size()) return dense_.emplace_back();
    if (index < dense_limit()) {
      dense_.resize(std::size_t{index} + 1);
      return dense_[index];
    }
    if (!sparse_) sparse_ = std::unordered_map<std::uint32_t, T>{};
    return (*sparse_)[index];
  }
  const T* find(std::uint32_t index) const {
    if (sparse_) {
      if (auto found = sparse_->find(index); found != sparse_->end()) return &found->second;
    }
    return index < dense_.size() ? &dense_[index] : nullptr;
  }
  T* find(std::uint32_t index) { return const_cast<T*>(std::as_const(*this).find(index)); }
  T get(std::uint32_t index) const {
    const T* found = find(index);
    return found != nullptr ? *found : T{};
  }
  // Gives back the vector's room beyond its entries.
  void shrink_to_fit() { dense_.shrink_to_fit(); }

 private:
  // Numbers below this stay in the vector: sequential numbering always does.
  std::size_t dense_limit() const { return 2 * std::max(dense_.size(), dense_.capacity()) + 64; }

  std::vector<T> dense_;
  // Boxed: almost every table is dense only, and an empty map is larger than a pointer.
  OptionalBox<std::unordered_map<std::uint32_t, T>> sparse_;
};

}  // namespace zerlinth
