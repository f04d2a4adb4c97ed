#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "core/fatal.h"

namespace qm::shell {

/// Holds the first fatal error raised inside an event-loop callback. Errors cannot unwind
/// through the toolkit's C frames, so each callback runs inside `run`; the first error stops the
/// loop (through `stop`) and is raised again by `rethrow_if_held` once the loop has returned.
class HeldFatal {
 public:
  explicit HeldFatal(std::function<void()> stop) : stop_(std::move(stop)) {}

  /// Runs `body` unless an error is already held; any error escaping it becomes the held one.
  template <class Body>
  void run(Body&& body) noexcept {
    if (error_) return;
    try {
      body();
    } catch (const FatalError&) {
      hold(std::current_exception());
    } catch (const std::exception& error) {
      hold_as_fatal(std::string("error in an event callback: ") + error.what());
    } catch (...) {
      hold_as_fatal("unknown error in an event callback");
    }
  }

  bool holding() const noexcept { return error_ != nullptr; }

  void rethrow_if_held() {
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void hold(std::exception_ptr error) noexcept {
    error_ = std::move(error);
    if (stop_) stop_();
  }
  void hold_as_fatal(const std::string& message) noexcept {
    try {
      fatal(message);
    } catch (...) {
      hold(std::current_exception());
    }
  }

  std::function<void()> stop_;
  std::exception_ptr error_;
};

}  // namespace qm::shell
