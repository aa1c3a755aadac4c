#pragma once

// A value that is only reached under its own lock: `auto store = state.store.lock();` gives
// access until `store` goes out of scope. A holder that failed unexpectedly released the lock
// while unwinding, and the next holder uses the value as it was left.

#include <mutex>
#include <utility>

namespace quorvel {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Lock lock() { return Lock(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace quorvel
