#pragma once
// A value shared between the job worker and the thread that watches it. Reads and
// writes take a lock; scalars shared that way use std::atomic instead.
#include <mutex>
#include <utility>

namespace tallymar {

template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  T get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
  }
  Shared& operator=(T value) {
    set(std::move(value));
    return *this;
  }
  operator T() const { return get(); }  // NOLINT: implicit on purpose
  // Runs f on the value under the lock (for in-place changes such as appends).
  template <class F>
  auto with(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace tallymar
