#pragma once

#include <memory>
#include <utility>

namespace zerlinth {

// An optional T kept on the heap: one pointer wide when empty, with `std::optional`'s
// interface (test, `*`, `->`, assignment of a value) and value semantics for copies and
// comparison. For rarely set members of records that exist by the million.
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  OptionalBox(const OptionalBox& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(T value) {
    ptr_ = std::make_unique<T>(std::move(value));
    return *this;
  }
  ~OptionalBox() = default;

  bool has_value() const { return ptr_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  void reset() { ptr_.reset(); }

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

  // Equal when both are empty or both hold equal values.
  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    if (!a.ptr_ || !b.ptr_) return a.ptr_ == b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace zerlinth
