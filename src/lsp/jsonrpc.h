#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "lsp/transport.h"
#include "lsp/worker_pool.h"

namespace zerlinth::lsp::jsonrpc {

// JSON-RPC and LSP error codes the service answers with.
enum ErrorCode : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
  ServerNotInitialized = -32002,
  RequestCancelled = -32800,
};

// Computes a request's result from its params; may throw protocol::InvalidParams.
using RequestHandler = std::function<nlohmann::json(const nlohmann::json& params)>;
// Handles a notification on the reading thread, in arrival order; slow work goes to `spawn`.
using NotificationHandler = std::function<void(const nlohmann::json& params)>;

// The JSON-RPC side of the server: routing, the protocol lifecycle, cancellation of queued
// requests, default answers for unknown methods, and the worker pool.
class Service {
 public:
  static constexpr std::size_t kConcurrency = 4;

  explicit Service(FrameWriter& writer, std::size_t concurrency = kConcurrency);
  ~Service();

  // `initialize` and `shutdown` answers come from these handlers; the lifecycle is the service's.
  void on_request(std::string method, RequestHandler handler);
  void on_notification(std::string method, NotificationHandler handler);

  // Runs `work` on the worker pool.
  void spawn(std::function<void()> work);
  // Sends a notification to the client; false when the output is closed.
  bool notify(std::string_view method, nlohmann::json params);
  // Sends a message already serialised as JSON text; false when the output is closed.
  bool send_serialised(const std::string& message);

  // Serves until the input ends or `exit` arrives; returns the process exit status
  // (0 after `shutdown`, 1 otherwise). Queued work finishes before it returns.
  int serve(FrameReader& reader);

  // Handles one framed body. False once `exit` was received.
  bool handle(std::string_view body);
  // Waits for every queued handler to finish; later messages are not handled.
  void stop();

 private:
  enum class Phase { Uninitialized, Running, ShutDown };

  void handle_request(const nlohmann::json& id, const std::string& method, nlohmann::json params);
  void handle_notification(const std::string& method, const nlohmann::json& params);
  void run_request(const nlohmann::json& id, const RequestHandler& handler, const nlohmann::json& params);
  void respond(const nlohmann::json& id, nlohmann::json result);
  void respond_error(const nlohmann::json& id, int code, std::string_view message);
  void send(const nlohmann::json& message);

  FrameWriter& writer_;
  std::map<std::string, RequestHandler, std::less<>> requests_;
  std::map<std::string, NotificationHandler, std::less<>> notifications_;
  Phase phase_ = Phase::Uninitialized;
  bool exited_ = false;

  // Requests queued but not started, by the text of their id, with their cancel flag.
  std::mutex pending_mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> pending_;

  WorkerPool pool_;
};

}  // namespace zerlinth::lsp::jsonrpc
