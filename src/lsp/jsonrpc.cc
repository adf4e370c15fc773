#include "lsp/jsonrpc.h"

#include "lsp/json_reader.h"
#include "lsp/protocol.h"
#include "support/utf8.h"

namespace zerlinth::lsp::jsonrpc {
namespace {

using nlohmann::json;

bool is_valid_id(const json& id) { return id.is_string() || id.is_number_integer() || id.is_number_unsigned(); }

// A copy of `value` whose strings and keys hold only well-formed UTF-8; the nesting is that
// of a message the server built, which `dump` walks recursively too.
json repaired(const json& value) {
  if (value.is_string()) return valid_utf8(value.get_ref<const std::string&>());
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(repaired(element));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (auto entry = value.begin(); entry != value.end(); ++entry) out[valid_utf8(entry.key())] = repaired(entry.value());
    return out;
  }
  return value;
}

// Text that never fails to serialise: a text with bytes that are not UTF-8 (cut inside a
// sequence, say) gets one U+FFFD per such byte, as everywhere else in the toolchain.
std::string serialise(const json& message) {
  try {
    return message.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::type_error&) {
    return repaired(message).dump(-1, ' ', false, json::error_handler_t::strict);
  }
}

}  // namespace

Service::Service(FrameWriter& writer, std::size_t concurrency) : writer_(writer), pool_(concurrency) {}

Service::~Service() { stop(); }

void Service::on_request(std::string method, RequestHandler handler) {
  requests_[std::move(method)] = std::move(handler);
}

void Service::on_notification(std::string method, NotificationHandler handler) {
  notifications_[std::move(method)] = std::move(handler);
}

void Service::spawn(std::function<void()> work) { pool_.post(std::move(work)); }

bool Service::notify(std::string_view method, json params) {
  return writer_.write(serialise(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

bool Service::send_serialised(const std::string& message) { return writer_.write(message); }

int Service::serve(FrameReader& reader) {
  std::string body;
  for (;;) {
    const FrameStatus status = reader.read(body);
    if (status == FrameStatus::End) break;
    // A header block without a usable length has no id to answer; it is skipped.
    if (status == FrameStatus::Malformed) continue;
    if (!handle(body)) break;
  }
  stop();
  return phase_ == Phase::ShutDown ? 0 : 1;
}

void Service::stop() { pool_.stop(); }

bool Service::handle(std::string_view body) {
  if (exited_) return false;
  json message = read_json(body);
  if (message.is_discarded()) {
    respond_error(nullptr, ParseError, "parse error");
    return true;
  }
  if (!message.is_object()) return true;
  const auto id = message.find("id");
  const bool has_id = id != message.end() && is_valid_id(*id);
  const auto method = message.find("method");
  const auto version = message.find("jsonrpc");
  const bool well_formed = method != message.end() && method->is_string() && version != message.end() &&
                           *version == "2.0" && (id == message.end() || is_valid_id(*id));
  if (!well_formed) {
    // Responses from the client carry no method; the server sends no requests, so they are dropped.
    const bool is_response = method == message.end() && (message.contains("result") || message.contains("error"));
    if (has_id && !is_response) respond_error(*id, InvalidRequest, "invalid request");
    return true;
  }
  // Moved, never copied: copying a JSON value recurses once per nesting level, and params
  // nested a million deep would exhaust the stack.
  const auto params_it = message.find("params");
  json params = params_it == message.end() ? json(nullptr) : std::move(*params_it);
  const std::string name = method->get<std::string>();
  if (has_id) {
    handle_request(*id, name, std::move(params));
  } else {
    handle_notification(name, params);
  }
  return !exited_;
}

void Service::handle_request(const json& id, const std::string& method, json params) {
  if (phase_ == Phase::Uninitialized && method != "initialize") {
    respond_error(id, ServerNotInitialized, "server not initialized");
    return;
  }
  if (phase_ == Phase::ShutDown) {
    respond_error(id, InvalidRequest, "server is shut down");
    return;
  }
  const auto handler = requests_.find(method);
  if (handler == requests_.end()) {
    respond_error(id, MethodNotFound, "Method not found");
    return;
  }
  // The lifecycle requests change what later messages may do, so they run in order here.
  if (method == "initialize" || method == "shutdown") {
    if (method == "initialize" && phase_ != Phase::Uninitialized) {
      respond_error(id, InvalidRequest, "server already initialized");
      return;
    }
    run_request(id, handler->second, params);
    phase_ = method == "initialize" ? Phase::Running : Phase::ShutDown;
    return;
  }
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  const std::string key = id.dump();
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_[key] = cancelled;
  }
  spawn([this, id, key, cancelled, handler = handler->second, params = std::move(params)] {
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      pending_.erase(key);
    }
    if (cancelled->load()) {
      respond_error(id, RequestCancelled, "request cancelled");
      return;
    }
    run_request(id, handler, params);
  });
}

void Service::handle_notification(const std::string& method, const json& params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (method == "$/cancelRequest") {
    if (!params.is_object() || !params.contains("id") || !is_valid_id(params["id"])) return;
    std::lock_guard<std::mutex> lock(pending_mutex_);
    const auto pending = pending_.find(params["id"].dump());
    if (pending != pending_.end()) pending->second->store(true);
    return;
  }
  // Before `initialize` and after `shutdown`, notifications other than `exit` are dropped.
  if (phase_ != Phase::Running) return;
  const auto handler = notifications_.find(method);
  if (handler == notifications_.end()) return;
  try {
    handler->second(params);
  } catch (const protocol::InvalidParams&) {
    // A notification cannot be answered; one with unusable params is ignored.
  } catch (const std::exception&) {
  }
}

void Service::run_request(const json& id, const RequestHandler& handler, const json& params) {
  try {
    respond(id, handler(params));
  } catch (const protocol::InvalidParams& error) {
    respond_error(id, InvalidParams, error.message);
  } catch (const json::exception& error) {
    respond_error(id, InvalidParams, error.what());
  } catch (const std::exception& error) {
    respond_error(id, InternalError, error.what());
  }
}

void Service::respond(const json& id, json result) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Service::respond_error(const json& id, int code, std::string_view message) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Service::send(const json& message) { writer_.write(serialise(message)); }

}  // namespace zerlinth::lsp::jsonrpc
