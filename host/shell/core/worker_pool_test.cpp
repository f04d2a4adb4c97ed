#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qm::shell {
namespace {

TEST(WorkerPool, SlowTasksOnEveryThreadStarveNoLaterTask) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int finished = 0;
  bool quick_ran = false;
  {
    WorkerPool pool(2, 8);
    // Five operations that hang (a pipe without a writer, a stalled disk) on a pool of two.
    for (int i = 0; i < 5; ++i)
      pool.submit([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return release; });
        ++finished;
      });
    pool.submit([&] {
      std::lock_guard lock(mutex);
      quick_ran = true;
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return quick_ran; }));
    release = true;
    changed.notify_all();
  }  // the pool waits for the running tasks
  EXPECT_EQ(finished, 5);
}

}  // namespace
}  // namespace qm::shell
