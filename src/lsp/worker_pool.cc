/*
 * Runs posted work on a fixed set of threads that share one queue under one mutex. Posting queues
 * the work and wakes the worker on top of the idle stack through that worker's own condition
 * variable. Stopping lets the queue drain before the threads are joined.
 */
#include "lsp/worker_pool.h"

#include <optional>

namespace zerlinth::lsp {

WorkerPool::WorkerPool(std::size_t threads) : wakes_(threads), woken_(threads, 0) {
  idle_.reserve(threads);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this, i] { run(i); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::post(std::function<void()> work) {
  std::optional<std::size_t> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(work));
    if (!idle_.empty()) {
      wake = idle_.back();
      idle_.pop_back();
      // Set under the lock, so the wake-up is not lost if the notification comes before the worker
      // waits again.
      woken_[*wake] = 1;
    }
  }
  if (wake) wakes_[*wake].notify_one();
}

void WorkerPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (std::condition_variable& wake : wakes_) wake.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void WorkerPool::run(std::size_t worker) {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopping_ && queue_.empty()) {
        // A worker woken for work another one already took goes back to the top of the stack.
        idle_.push_back(worker);
        wakes_[worker].wait(lock, [&] { return stopping_ || woken_[worker] != 0; });
        woken_[worker] = 0;
      }
      // The queue can be empty here only when stopping, so work queued before the stop still runs.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace zerlinth::lsp
