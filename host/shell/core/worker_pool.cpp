#include "core/worker_pool.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/fatal.h"

namespace qm::shell {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_threads) : max_threads_(max_threads) {
  if (threads == 0) threads = 1;
  if (max_threads_ < threads) max_threads_ = threads;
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
    // Every thread is busy, or will be with the tasks already waiting: one more.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  pthread_setname_np(pthread_self(), "qm-worker");
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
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
    } catch (...) {
      std::fputs("qm-maker: fatal error: a worker task threw an exception of an unknown type\n", stderr);
      std::fflush(stderr);
      std::_Exit(kFatalExitCode);
    }
  }
}

}  // namespace qm::shell
