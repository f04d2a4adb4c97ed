/*
 * Checks that the queue keeps order and duplicates, empties on the first take, and refuses all
 * later use once a holder of its lock has failed.
 */
#include "lib/pending_qmpack_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace qm::host {
namespace {

TEST(PendingQmpackPaths, IsDrainedOnceThenStaysEmpty) {
  PendingQmpackPaths pending;
  const std::vector<std::string> first = {"/a.qmpack", "/b.qmpack"};
  pending.append(first);
  pending.append(std::vector<std::string>{"/a.qmpack"});
  EXPECT_EQ(pending.take(), (std::vector<std::string>{"/a.qmpack", "/b.qmpack", "/a.qmpack"}));
  EXPECT_TRUE(pending.take().empty());
  EXPECT_TRUE(pending.take().empty());
}

TEST(PendingQmpackPaths, AFatalErrorWhileHoldingTheLockPoisonsIt) {
  PendingQmpackPaths pending;
  pending.append(std::vector<std::string>{"/a.qmpack"});
  std::thread failing([&] {
    try {
      // The exception unwinds through the guard held by with_locked, and that is what poisons the
      // lock. It is caught inside the thread, since one escaping a thread function ends the
      // process.
      pending.with_locked([](std::vector<std::string>&) { fatal("failure while holding the queue"); });
    } catch (const FatalError&) {
    }
  });
  failing.join();
  try {
    pending.take();
    FAIL() << "a poisoned queue must not be taken";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "pending qmpack queue poisoned");
  }
  EXPECT_THROW(pending.append(std::vector<std::string>{"/b.qmpack"}), FatalError);
}

}  // namespace
}  // namespace qm::host
