/*
 * Feeds message bodies to the JSON-RPC service and checks the frames it writes. Handlers may run
 * on other threads, so the tests stop the service before they read the output, then parse it back
 * with `FrameReader`. Since answers need not come in request order, they are looked up by id.
 */
#include "lsp/jsonrpc.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <sstream>

#include "lsp/protocol.h"

namespace zerlinth::lsp::jsonrpc {
namespace {

using nlohmann::json;

// Every frame the service wrote, parsed.
std::vector<json> frames(const std::string& written) {
  std::istringstream input(written);
  FrameReader reader(input);
  std::vector<json> out;
  std::string body;
  while (reader.read(body) == FrameStatus::Message) out.push_back(json::parse(body));
  return out;
}

json request(int id, std::string_view method, json params = json::object()) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(std::string_view method, json params = json::object()) {
  return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// An empty result means no error frame for `id`; a successful answer and no answer look the same
// here.
std::optional<int> error_code(const std::vector<json>& out, int id) {
  for (const json& frame : out) {
    if (frame.contains("id") && frame["id"] == id && frame.contains("error")) return frame["error"]["code"].get<int>();
  }
  return std::nullopt;
}

struct Fixture {
  Fixture() : writer(output), service(writer) {
    service.on_request("initialize", [](const json&) { return json{{"capabilities", json::object()}}; });
    service.on_request("shutdown", [](const json&) { return json(nullptr); });
    service.on_request("echo", [](const json& params) {
      // The thrown `InvalidParams` is how a handler refuses its parameters; the service turns it
      // into an error answer.
      if (!params.is_object() || !params.contains("x")) throw protocol::InvalidParams{"missing `x`"};
      return params["x"];
    });
  }
  std::vector<json> finish() {
    // Stopping comes first so that no handler is still writing while the output is read.
    service.stop();
    return frames(output.str());
  }
  // Declaration order matters: the writer is built on the stream and the service on the writer,
  // and they are destroyed in reverse.
  std::ostringstream output;
  FrameWriter writer;
  Service service;
};

// Request 1 comes before `initialize`, 3 repeats it and 6 follows `shutdown`, so each is refused.
// Request 4 was accepted before the shutdown and must not turn into an error.
TEST(Service, LifecycleErrors) {
  Fixture f;
  f.service.handle(request(1, "echo", {{"x", 1}}).dump());
  f.service.handle(request(2, "initialize").dump());
  f.service.handle(request(3, "initialize").dump());
  f.service.handle(request(4, "echo", {{"x", 4}}).dump());
  f.service.handle(request(5, "shutdown").dump());
  f.service.handle(request(6, "echo", {{"x", 6}}).dump());
  // `false` tells the caller to stop serving.
  EXPECT_FALSE(f.service.handle(notification("exit").dump()));
  const std::vector<json> out = f.finish();
  EXPECT_EQ(error_code(out, 1), ServerNotInitialized);
  EXPECT_EQ(error_code(out, 3), InvalidRequest);
  EXPECT_EQ(error_code(out, 6), InvalidRequest);
  EXPECT_EQ(error_code(out, 4), std::nullopt);
}

TEST(Service, BadMessagesGetTheirErrorsAndServingGoesOn) {
  Fixture f;
  f.service.handle(request(1, "initialize").dump());
  f.service.handle("{not json");
  f.service.handle(R"({"jsonrpc":"2.0","id":2,"method":7})");
  // The same bad method without an id gets no answer, as the count of seven frames at the end
  // shows; nor does the array below.
  f.service.handle(R"({"jsonrpc":"2.0","method":7})");
  f.service.handle(R"([1,2,3])");
  f.service.handle(request(3, "nope").dump());
  f.service.handle(notification("$/nope").dump());
  f.service.handle(notification("nope").dump());
  f.service.handle(request(4, "echo", {{"y", 1}}).dump());
  f.service.handle(request(5, "echo", "not an object").dump());
  f.service.handle(request(6, "echo", {{"x", "still serving"}}).dump());
  const std::vector<json> out = f.finish();
  bool parse_error_seen = false;
  for (const json& frame : out) {
    // `operator[]` on a const object needs the key to exist. That holds because each frame here is
    // an answer and carries an id, and `error` is only read where the id is null.
    if (frame["id"].is_null() && frame["error"]["code"] == ParseError) parse_error_seen = true;
  }
  EXPECT_TRUE(parse_error_seen);
  EXPECT_EQ(error_code(out, 2), InvalidRequest);
  EXPECT_EQ(error_code(out, 3), MethodNotFound);
  EXPECT_EQ(error_code(out, 4), InvalidParams);
  EXPECT_EQ(error_code(out, 5), InvalidParams);
  const auto answer = std::find_if(out.begin(), out.end(), [](const json& m) { return m.value("id", json()) == 6; });
  ASSERT_NE(answer, out.end());
  EXPECT_EQ((*answer)["result"], "still serving");
  // Exactly: initialize, parse error, 2, 3, 4, 5, 6; notifications are never answered.
  EXPECT_EQ(out.size(), 7u);
}

// Each invalid byte becomes its own U+FFFD, written "\xEF\xBF\xBD": the two bytes of a cut
// sequence before `b` give two of them. Strings nested in arrays are treated the same way, and
// `notify` works without a prior `initialize`.
TEST(Service, TextsThatAreNotUtf8GetOneReplacementPerInvalidByte) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string sent;
  };
  const Case cases[] = {
      {"valid text is unchanged", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"a cut sequence is one unit per byte", "a\xE2\x82" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"a sequence cut at the end", "z\xF0\x9F\x98", "z\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong form", "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream output;
    FrameWriter writer(output);
    Service service(writer);
    EXPECT_TRUE(service.notify("window/logMessage", json{{"message", c.text}, {"nested", json::array({c.text})}}));
    service.stop();
    const std::vector<json> out = frames(output.str());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["params"]["message"], c.sent);
    EXPECT_EQ(out[0]["params"]["nested"][0], c.sent);
  }
}

TEST(Service, CancelAnswersAQueuedRequest) {
  std::ostringstream output;
  FrameWriter writer(output);
  // With a single slot, "block" keeps "quick" waiting in the queue, so the cancellation reaches it
  // before it can run.
  Service service(writer, /*concurrency=*/1);
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  service.on_request("initialize", [](const json&) { return json::object(); });
  service.on_request("block", [&](const json&) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a release that happens before this handler starts to wait.
    released_cv.wait(lock, [&] { return released; });
    return json("done");
  });
  service.on_request("quick", [](const json&) { return json("quick"); });
  service.handle(request(1, "initialize").dump());
  service.handle(request(2, "block").dump());
  service.handle(request(3, "quick").dump());
  service.handle(notification("$/cancelRequest", {{"id", 3}}).dump());
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  released_cv.notify_all();
  // Must come after the release, as the blocked handler cannot finish before it, and before the
  // end of the test, since the handler uses the local mutex and flag.
  service.stop();
  const std::vector<json> out = frames(output.str());
  EXPECT_EQ(error_code(out, 3), RequestCancelled);
  // The request that held the slot finishes without an error; only the cancelled id gets one.
  EXPECT_EQ(error_code(out, 2), std::nullopt);
}

}  // namespace
}  // namespace zerlinth::lsp::jsonrpc
