#include "core/worker_pool.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/fatal.h"

namespace qm::shell {

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  pthread_setname_np(pthread_self(), "qm-worker");
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const FatalError&) {
      std::fflush(stderr);  // `fatal` has written its message
      std::_Exit(kFatalExitCode);
    } catch (const std::exception& error) {
      // Tasks answer their own errors; one that escapes is a fault of the task, not of the pool.
      std::fprintf(stderr, "[shell] worker task failed: %s\n", error.what());
    }
  }
}

}  // namespace qm::shell
