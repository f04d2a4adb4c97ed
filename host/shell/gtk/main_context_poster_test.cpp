#include "gtk/main_context_poster.h"

#include <gtest/gtest.h>

#include <thread>

namespace qm::shell {
namespace {

TEST(MainContextPoster, ATaskPostedFromAWorkerRunsOnTheLoopThreadOnlyAlsoWithNoLoopRunning) {
  // The main context once the window has closed: no loop owns it any more.
  GMainContext* context = g_main_context_default();
  const auto loop_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  int runs = 0;
  std::thread worker([&] {
    post_to_context(context, [&] {
      ran_on = std::this_thread::get_id();
      ++runs;
    });
  });
  worker.join();
  EXPECT_EQ(runs, 0);  // not run in place on the worker
  while (g_main_context_iteration(context, FALSE)) {
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, loop_thread);
}

}  // namespace
}  // namespace qm::shell
