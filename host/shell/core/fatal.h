#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace qm {

/// Exit code of a process that ended by a fatal error.
inline constexpr int kFatalExitCode = 101;

/// A fatal error on its way up the stack. Raised only by `fatal`; caught at the top of a
/// thread (program entry, the context thread, a worker, the event loop), which ends the
/// process with `kFatalExitCode`. Unwinding through a `PoisoningMutex` guard poisons it.
class FatalError : public std::runtime_error {
 public:
  FatalError(const std::string& message, std::source_location where);
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

/// Writes "qm-maker: fatal error at <file>:<line>: <message>" to standard error and raises
/// `FatalError`. Source files are named relative to host/.
[[noreturn]] void fatal(const std::string& message,
                        std::source_location where = std::source_location::current());

/// Makes every exception that escapes a thread (and every other call of std::terminate) end the
/// process with `kFatalExitCode` and one line on standard error, instead of an abort.
void install_fatal_terminate_handler();

/// Runs `body`; a `FatalError` escaping it becomes `kFatalExitCode`, normal return becomes 0.
template <class Body>
int exit_code_of(Body&& body) noexcept {
  try {
    body();
    return 0;
  } catch (const FatalError&) {
    return kFatalExitCode;
  }
}

}  // namespace qm
