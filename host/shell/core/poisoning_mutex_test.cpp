/*
 * Checks that a PoisoningMutex is poisoned by an error leaving a locked section and not by one
 * raised outside, and that an exception escaping a thread ends the process with the fatal exit
 * code. The exit checks run in a child process, since the installed handler ends it.
 */
#include "core/poisoning_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace qm {
namespace {

TEST(PoisoningMutex, StaysUsableAfterNormalUseAndAfterFailuresOutsideTheLock) {
  PoisoningMutex<int> value(1);
  { *value.lock("poisoned") += 1; }
  try {
    fatal("not holding the lock");
  } catch (const FatalError&) {
  }
  // The temporary guard unlocks at the end of this statement; were it still held, is_poisoned
  // below would lock the same mutex again.
  EXPECT_EQ(*value.lock("poisoned"), 2);
  EXPECT_FALSE(value.is_poisoned());
}

TEST(PoisoningMutex, IsPoisonedByAFatalErrorInsideTheLockAndEveryLaterLockIsFatal) {
  PoisoningMutex<int> value(1);
  try {
    // The guard needs a name to live until `fatal` unwinds the block. Its destructor then counts
    // one uncaught exception against zero at the lock and sets the poison.
    auto guard = value.lock("poisoned");
    *guard = 5;
    fatal("half-way through");
  } catch (const FatalError&) {
  }
  EXPECT_TRUE(value.is_poisoned());
  // The second attempt shows that a refused lock releases the mutex before it throws; otherwise
  // this round would hang.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      value.lock("the value is poisoned");
      FAIL();
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), "the value is poisoned");
    }
  }
}

TEST(FatalExit, AnyExceptionEscapingAThreadEndsWith101AndOneLine) {
  // Not only the fatal-error type: before, these aborted with 134.
  EXPECT_EXIT(
      {
        install_fatal_terminate_handler();
        std::thread([] { throw std::runtime_error("disk on fire"); }).join();
      },
      ::testing::ExitedWithCode(kFatalExitCode), "uncaught exception: disk on fire");
  EXPECT_EXIT(
      {
        install_fatal_terminate_handler();
        std::thread([] { throw 42; }).join();
      },
      ::testing::ExitedWithCode(kFatalExitCode), "uncaught exception of an unknown type");
}

}  // namespace
}  // namespace qm
