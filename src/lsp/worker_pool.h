#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zerlinth::lsp {

// A fixed set of threads running posted work in arrival order, several at a time. The worker
// that went idle last takes the next piece of work, so that back-to-back compiles of one
// document run on one thread whose heap and caches are warm.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> work);
  // Runs what is still queued, then joins the threads; later posts are dropped.
  void stop();

 private:
  void run(std::size_t worker);

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  // One wake-up per worker, and the idle workers with the most recent last.
  std::vector<std::condition_variable> wakes_;
  std::vector<char> woken_;
  std::vector<std::size_t> idle_;
  std::vector<std::thread> threads_;
};

}  // namespace zerlinth::lsp
