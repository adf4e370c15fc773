#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "lsp/protocol.h"

namespace zerlinth::lsp {

// The editor side of the connection, as the backend sees it.
class Client {
 public:
  virtual ~Client() = default;
  virtual void publish_diagnostics(const std::string& uri, const std::vector<protocol::Diagnostic>& diagnostics) = 0;
  virtual void log_message(int type, const std::string& message) = 0;
};

// Runs a piece of work, usually on another thread.
using Spawner = std::function<void(std::function<void()>)>;

// The server object: the document store and the LSP handlers.
//
// Document notifications update the store on the calling thread, in arrival order, and
// hand the analysis to `spawn`. Each stored text carries a generation; an analysis whose
// text was replaced or closed before it starts is skipped, and one whose text was replaced
// meanwhile is not published, so the last publish for a URI always matches its current text.
class Backend {
 public:
  Backend(Client& client, Spawner spawn);

  void initialized();
  void did_open(const protocol::DidOpenParams& params);
  void did_change(const protocol::DidChangeParams& params);
  void did_save(const protocol::DidSaveParams& params);
  void did_close(const protocol::DidCloseParams& params);

  // The outline of the document; nothing when it is not open or does not parse.
  std::optional<std::vector<protocol::DocumentSymbol>> document_symbol(const protocol::DocumentSymbolParams& params);
  // The declaration (or parameter or local) the name under the cursor is bound to.
  std::optional<protocol::Location> goto_definition(const protocol::TextDocumentPositionParams& params);
  // Markdown describing what the name under the cursor is bound to, or the declaration around it.
  std::optional<std::string> hover(const protocol::TextDocumentPositionParams& params);

  // A copy of the stored text of `uri`, if the document is open.
  std::optional<std::string> get_text(const std::string& uri) const;

 private:
  struct Document {
    std::string text;
    std::uint64_t generation = 0;
  };

  // Stores `text` for `uri` and returns its generation.
  std::uint64_t store(const std::string& uri, std::string text);
  bool is_current(const std::string& uri, std::uint64_t generation) const;
  void analyze_and_publish(std::string uri, std::string text, std::uint64_t generation);

  Client& client_;
  Spawner spawn_;
  mutable std::shared_mutex documents_mutex_;
  std::unordered_map<std::string, Document> documents_;
  std::uint64_t next_generation_ = 1;
  // Held while deciding whether a result is current and sending it, never during analysis.
  std::mutex publish_mutex_;
};

}  // namespace zerlinth::lsp
