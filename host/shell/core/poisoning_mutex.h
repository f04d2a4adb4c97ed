#pragma once

#include <exception>
#include <mutex>
#include <source_location>
#include <string>
#include <utility>

#include "core/fatal.h"

namespace qm {

/// A mutex that owns its value and is poisoned when a thread leaves a locked section by a fatal
/// error: the value may then be half-changed, so every later `lock` is itself fatal.
template <class T>
class PoisoningMutex {
 public:
  class Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_at_lock_) owner_.poisoned_ = true;
      owner_.mutex_.unlock();
    }
    T& operator*() noexcept { return owner_.value_; }
    T* operator->() noexcept { return &owner_.value_; }

   private:
    friend class PoisoningMutex;
    explicit Guard(PoisoningMutex& owner) : owner_(owner), exceptions_at_lock_(std::uncaught_exceptions()) {}
    PoisoningMutex& owner_;
    int exceptions_at_lock_;
  };

  explicit PoisoningMutex(T value = T{}) : value_(std::move(value)) {}

  /// Locks; fatal with `poisoned_message` when an earlier holder failed.
  Guard lock(const std::string& poisoned_message,
             std::source_location where = std::source_location::current()) {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      fatal(poisoned_message, where);
    }
    return Guard(*this);
  }

  bool is_poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace qm
