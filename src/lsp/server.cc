/*
 * Runs one language-server session over a pair of streams. Framed messages are read in, and the
 * JSON-RPC service picks the handler registered under a message's method name. Most handlers parse
 * the parameters and call the backend, whose optional answers become JSON or null. What the
 * backend has to say on its own, diagnostics and log lines, leaves through the same service and so
 * through the one writer.
 */
#include "lsp/server.h"

#include "lsp/backend.h"
#include "lsp/jsonrpc.h"
#include "lsp/protocol.h"
#include "lsp/transport.h"

namespace zerlinth::lsp {
namespace {

using nlohmann::json;

// Sends the backend's notifications through the service; a closed output is ignored.
class ServiceClient final : public Client {
 public:
  explicit ServiceClient(jsonrpc::Service& service) : service_(service) {}

  void publish_diagnostics(const std::string& uri, const std::vector<protocol::Diagnostic>& diagnostics) override {
    // This helper builds a whole message ready to send, while `notify` below takes only the
    // parameters and is given the method name separately.
    service_.send_serialised(protocol::publish_diagnostics_message(uri, diagnostics));
  }
  void log_message(int type, const std::string& message) override {
    service_.notify("window/logMessage", protocol::log_message_params(type, message));
  }

 private:
  jsonrpc::Service& service_;
};

// The handlers keep a reference to `backend`, not a copy, so it must stay alive for as long as the
// service can dispatch to them.
void route(jsonrpc::Service& service, Backend& backend) {
  service.on_request("initialize", [](const json&) { return protocol::initialize_result(); });
  service.on_request("shutdown", [](const json&) { return json(nullptr); });
  service.on_notification("initialized", [&backend](const json&) { backend.initialized(); });
  service.on_notification("textDocument/didOpen",
                          [&backend](const json& params) { backend.did_open(protocol::parse_did_open(params)); });
  service.on_notification("textDocument/didChange",
                          [&backend](const json& params) { backend.did_change(protocol::parse_did_change(params)); });
  service.on_notification("textDocument/didSave",
                          [&backend](const json& params) { backend.did_save(protocol::parse_did_save(params)); });
  service.on_notification("textDocument/didClose",
                          [&backend](const json& params) { backend.did_close(protocol::parse_did_close(params)); });
  service.on_request("textDocument/documentSymbol", [&backend](const json& params) {
    const auto symbols = backend.document_symbol(protocol::parse_document_symbol(params));
    return symbols ? protocol::document_symbol_result(*symbols) : json(nullptr);
  });
  service.on_request("textDocument/definition", [&backend](const json& params) {
    const auto location = backend.goto_definition(protocol::parse_text_document_position(params));
    return location ? protocol::to_json(*location) : json(nullptr);
  });
  service.on_request("textDocument/hover", [&backend](const json& params) {
    const auto markdown = backend.hover(protocol::parse_text_document_position(params));
    return markdown ? protocol::hover_result(*markdown) : json(nullptr);
  });
}

}  // namespace

int run_server(std::istream& input, std::ostream& output) {
  // Each object holds or captures a reference to one declared above it, so this order must stay.
  // Handlers are registered before `serve` starts reading, or early messages would find none.
  FrameWriter writer(output);
  FrameReader reader(input);
  jsonrpc::Service service(writer);
  ServiceClient client(service);
  Backend backend(client, [&service](std::function<void()> work) { service.spawn(std::move(work)); });
  route(service, backend);
  return service.serve(reader);
}

}  // namespace zerlinth::lsp
