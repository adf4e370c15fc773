/*
 * Checks which text the backend keeps for a document and which of its analyses may publish. The
 * tests send editor notifications to a `Backend`, whose spawned analyses wait in `HeldWork` until
 * a test runs them, and `RecordingClient` shows what came out. The store changes at once with the
 * notification, while results from the queue appear only after `run_newest_first`.
 */
#include "lsp/backend.h"

#include <gtest/gtest.h>

#include <deque>

namespace zerlinth::lsp {
namespace {

struct Published {
  std::string uri;
  std::size_t diagnostics;
};

// Keeps only the number of diagnostics per publication, which is enough to tell clearing a
// document (zero) from other results.
class RecordingClient final : public Client {
 public:
  void publish_diagnostics(const std::string& uri, const std::vector<protocol::Diagnostic>& diagnostics) override {
    published.push_back({uri, diagnostics.size()});
  }
  void log_message(int type, const std::string& message) override { logs.emplace_back(type, message); }

  std::vector<Published> published;
  std::vector<std::pair<int, std::string>> logs;
};

// Holds spawned analyses so a test decides when, and in which order, they run.
struct HeldWork {
  // The spawner holds a pointer to this object, so the `HeldWork` must outlive the backend; the
  // tests declare it first.
  Spawner spawner() {
    return [this](std::function<void()> work) { queue.push_back(std::move(work)); };
  }
  void run_newest_first() {
    while (!queue.empty()) {
      // Taken off the queue before it runs, so work that spawns more work cannot disturb the entry
      // being removed.
      auto work = std::move(queue.back());
      queue.pop_back();
      work();
    }
  }
  std::deque<std::function<void()>> queue;
};

protocol::DidChangeParams change(const std::string& uri, std::optional<std::string> text) { return {uri, std::move(text)}; }

TEST(Backend, LogsOnceWhenInitialized) {
  RecordingClient client;
  HeldWork work;
  Backend backend(client, work.spawner());
  backend.initialized();
  ASSERT_EQ(client.logs.size(), 1u);
  EXPECT_EQ(client.logs[0], (std::pair<int, std::string>{3, "zerlinth-lsp initialized"}));
}

TEST(Backend, StoreFollowsNotificationsInArrivalOrder) {
  RecordingClient client;
  HeldWork work;
  Backend backend(client, work.spawner());
  backend.did_open({"file:///a", "one"});
  backend.did_change(change("file:///a", "three"));
  EXPECT_EQ(backend.get_text("file:///a"), "three");

  backend.did_change(change("file:///a", std::nullopt));  // an empty change list
  EXPECT_EQ(backend.get_text("file:///a"), "three");
  // The open and the first change each queued an analysis; the change without text queued none.
  EXPECT_EQ(work.queue.size(), 2u);

  backend.did_save({"file:///a", std::string("saved")});
  EXPECT_EQ(backend.get_text("file:///a"), "saved");
  // With no text sent and none stored there is nothing to analyse, so the count stays at the three
  // from open, change and save.
  backend.did_save({"file:///never-opened", std::nullopt});
  EXPECT_EQ(work.queue.size(), 3u);

  backend.did_close({"file:///a"});
  EXPECT_EQ(backend.get_text("file:///a"), std::nullopt);
}

TEST(Backend, SupersededAnalysesNeverPublish) {
  RecordingClient client;
  HeldWork work;
  Backend backend(client, work.spawner());
  backend.did_open({"file:///a", "1"});
  backend.did_change(change("file:///a", "2"));
  backend.did_change(change("file:///a", "3"));
  backend.did_open({"file:///b", "b"});
  // The oldest analyses run last, as they might on a busy pool.
  work.run_newest_first();
  // Run newest first: `b` publishes, then text "3" of `a`; texts "2" and "1" are out of date by
  // then and drop out.
  ASSERT_EQ(client.published.size(), 2u);
  EXPECT_EQ(client.published[0].uri, "file:///b");
  EXPECT_EQ(client.published[1].uri, "file:///a");
}

TEST(Backend, CloseClearsAndDropsPendingResults) {
  RecordingClient client;
  HeldWork work;
  Backend backend(client, work.spawner());
  backend.did_open({"file:///a", "1"});
  backend.did_close({"file:///a"});
  work.run_newest_first();
  ASSERT_EQ(client.published.size(), 1u);
  EXPECT_EQ(client.published[0].uri, "file:///a");
  EXPECT_EQ(client.published[0].diagnostics, 0u);

  // Closing publishes its empty list directly, without the queue being run, even for a document
  // that was not open.
  backend.did_close({"file:///never-opened"});
  EXPECT_EQ(client.published.size(), 2u);
}

TEST(Backend, SaveWithoutTextAnalysesTheStoredText) {
  RecordingClient client;
  HeldWork work;
  Backend backend(client, work.spawner());
  backend.did_open({"file:///a", "1"});
  work.run_newest_first();
  backend.did_save({"file:///a", std::nullopt});
  work.run_newest_first();
  EXPECT_EQ(client.published.size(), 2u);
}

}  // namespace
}  // namespace zerlinth::lsp
