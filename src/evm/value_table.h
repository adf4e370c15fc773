#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zerlinth::evm {

// A table keyed by the numbers of one function's values or blocks. The lowering numbers them
// densely from 0, so it is a vector indexed by the number; a number far past `expected` goes
// to a side map instead, so a stray number cannot make the table huge. A key never set reads
// as absent from `find` and as `T{}` from `get`.
template <class T>
class DenseTable {
 public:
  DenseTable() : DenseTable(0) {}
  explicit DenseTable(std::size_t expected) : limit_(2 * expected + 64) { dense_.reserve(expected); }

  // The entry of `index`, created as `T{}` when absent.
  T& at(std::uint32_t index) {
    if (index < limit_) {
      if (index >= dense_.size()) dense_.resize(std::size_t{index} + 1);
      return dense_[index];
    }
    return sparse_[index];
  }
  const T* find(std::uint32_t index) const {
    if (index < dense_.size()) return &dense_[index];
    if (index < limit_ || sparse_.empty()) return nullptr;
    auto found = sparse_.find(index);
    return found != sparse_.end() ? &found->second : nullptr;
  }
  T get(std::uint32_t index) const {
    const T* found = find(index);
    return found != nullptr ? *found : T{};
  }

 private:
  std::size_t limit_;
  std::vector<T> dense_;
  std::unordered_map<std::uint32_t, T> sparse_;
};

}  // namespace zerlinth::evm
