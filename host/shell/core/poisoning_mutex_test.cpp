#include "core/poisoning_mutex.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(PoisoningMutex, StaysUsableAfterNormalUseAndAfterFailuresOutsideTheLock) {
  PoisoningMutex<int> value(1);
  { *value.lock("poisoned") += 1; }
  try {
    fatal("not holding the lock");
  } catch (const FatalError&) {
  }
  EXPECT_EQ(*value.lock("poisoned"), 2);
  EXPECT_FALSE(value.is_poisoned());
}

TEST(PoisoningMutex, IsPoisonedByAFatalErrorInsideTheLockAndEveryLaterLockIsFatal) {
  PoisoningMutex<int> value(1);
  try {
    auto guard = value.lock("poisoned");
    *guard = 5;
    fatal("half-way through");
  } catch (const FatalError&) {
  }
  EXPECT_TRUE(value.is_poisoned());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      value.lock("the value is poisoned");
      FAIL();
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), "the value is poisoned");
    }
  }
}

}  // namespace
}  // namespace qm
