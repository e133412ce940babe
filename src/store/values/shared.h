#pragma once
// A value shared between the job worker and the thread that watches it. Reads and
// writes take a lock; scalars shared that way use std::atomic instead.
#include <memory>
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

// A table that readers on other threads may hold while it is replaced: set()
// publishes a new immutable table, and a table once handed out by get() stays
// valid, unchanged, for as long as its holder keeps it.
template <class T>
class Published {
 public:
  Published() : value_(std::make_shared<const T>()) {}
  explicit Published(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  std::shared_ptr<const T> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void set(T value) {
    auto next = std::make_shared<const T>(std::move(value));
    std::lock_guard<std::mutex> lock(mutex_);
    value_.swap(next);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const T> value_;
};

}  // namespace tallymar
