#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::shell {

/// Runs a function on the main thread, soon. The GTK layer supplies one over
/// g_main_context_invoke; tests supply a queue they drain themselves.
using MainThreadPoster = std::function<void(std::function<void()>)>;

/// A few threads for file and network work. Tasks start in submission order. When every thread
/// is busy (a slow disk, a huge file) a new one is started, up to `max_threads`, so one slow
/// operation never starves the rest. On destruction the queued tasks that have not started are
/// dropped and the running ones are waited for.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 4, std::size_t max_threads = 32);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  std::vector<std::thread> threads_;
};

}  // namespace qm::shell
