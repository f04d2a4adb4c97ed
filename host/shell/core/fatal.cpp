/*
 * Reports errors the program cannot go on from and ends the process with one exit code. fatal
 * writes the message and its place to standard error, then throws; an exception nobody catches
 * reaches the terminate handler, which adds a line unless it is a FatalError.
 */
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace qm {

FatalError::FatalError(const std::string& message, std::source_location where)
    : std::runtime_error(message), where_(where) {}

void fatal(const std::string& message, std::source_location where) {
  std::fprintf(stderr, "qm-maker: fatal error at %s:%u: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), message.c_str());
  std::fflush(stderr);
  throw FatalError(message, where);
}

namespace {

[[noreturn]] void end_on_escaped_exception() {
  // A fatal error has written its own line; anything else gets one here.
  if (const auto error = std::current_exception()) {
    // Rethrowing is how the type is found. FatalError must be caught before std::exception, its
    // base, or it would be reported twice.
    try {
      std::rethrow_exception(error);
    } catch (const FatalError&) {
    } catch (const std::exception& escaped) {
      std::fprintf(stderr, "qm-maker: fatal error: uncaught exception: %s\n", escaped.what());
    } catch (...) {
      std::fputs("qm-maker: fatal error: uncaught exception of an unknown type\n", stderr);
    }
  } else {
    std::fputs("qm-maker: fatal error: the program was terminated\n", stderr);
  }
  std::fflush(stderr);
  // Skips exit handlers and static destructors.
  std::_Exit(kFatalExitCode);
}

}  // namespace

void install_fatal_terminate_handler() { std::set_terminate(end_on_escaped_exception); }

}  // namespace qm
