#include "lsp/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace zerlinth::lsp {
namespace {

// Two pieces of work that each wait for the other finish only when two workers run at once.
TEST(WorkerPool, RunsWorkSideBySide) {
  WorkerPool pool(4);
  std::promise<void> first_started;
  std::promise<void> second_started;
  std::shared_future<void> first = first_started.get_future().share();
  std::shared_future<void> second = second_started.get_future().share();
  std::promise<void> both_done;
  std::atomic<int> finished = 0;
  pool.post([&] {
    first_started.set_value();
    second.wait();
    if (++finished == 2) both_done.set_value();
  });
  pool.post([&] {
    second_started.set_value();
    first.wait();
    if (++finished == 2) both_done.set_value();
  });
  EXPECT_EQ(both_done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// A worker slow to get back to waiting (on a loaded machine) may let one piece of work go
// to another thread, which then stays the warm one; a rotation changes thread every time.
TEST(WorkerPool, BackToBackWorkStaysOnTheLastIdleThread) {
  WorkerPool pool(4);
  constexpr int kPieces = 40;
  int changes = 0;
  std::optional<std::thread::id> last;
  for (int i = 0; i < kPieces; ++i) {
    std::promise<std::thread::id> ran_on;
    pool.post([&ran_on] { ran_on.set_value(std::this_thread::get_id()); });
    const std::thread::id thread = ran_on.get_future().get();
    if (last && *last != thread) ++changes;
    last = thread;
    // Time for the worker to go back to waiting, as between two edits.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_LT(changes, kPieces / 4) << "work posted one piece at a time rotates over the workers";
}

TEST(WorkerPool, StopRunsWhatIsQueuedAndDropsLaterWork) {
  std::atomic<int> ran = 0;
  {
    WorkerPool pool(2);
    for (int i = 0; i < 100; ++i) pool.post([&ran] { ++ran; });
    pool.stop();
    EXPECT_EQ(ran.load(), 100);
    pool.post([&ran] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 100);
}

}  // namespace
}  // namespace zerlinth::lsp
