#pragma once

#include <memory>
#include <utility>

namespace zerlinth {

// One heap T that copies, moves and compares like a plain value; used for the recursive
// children of syntax trees so that a tree can be copied as a whole.
template <class T>
class Box {
 public:
  Box(T&& value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const T& value) : ptr_(std::make_unique<T>(value)) {}
  Box(const Box& other) : ptr_(std::make_unique<T>(*other)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

  // True while the box holds its value; false only after it was moved from or released.
  bool has_value() const { return ptr_ != nullptr; }
  // Hands the owned value out, leaving the box empty; used to unlink deep chains iteratively.
  std::unique_ptr<T> release() { return std::move(ptr_); }

  friend bool operator==(const Box& a, const Box& b) { return *a == *b; }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace zerlinth
