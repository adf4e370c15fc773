/*
 * Keeps the open documents and answers the editor's notifications and requests from them. A
 * notification stores the text under a new generation and queues an analysis, which publishes only
 * if that generation is still the stored one. Requests work on their own copy of the text, so
 * edits can go on meanwhile. Where both mutexes are needed at once, publish_mutex_ is taken before
 * documents_mutex_; the opposite order could deadlock.
 */
#include "lsp/backend.h"

#include "lsp/analysis.h"
#include "lsp/navigation.h"

namespace zerlinth::lsp {

namespace {
constexpr int kLogInfo = 3;
}  // namespace

// The client is held by reference and queued work captures `this`, so the client must outlive the
// backend, and the backend its queued work.
Backend::Backend(Client& client, Spawner spawn) : client_(client), spawn_(std::move(spawn)) {}

void Backend::initialized() { client_.log_message(kLogInfo, "zerlinth-lsp initialized"); }

std::uint64_t Backend::store(const std::string& uri, std::string text) {
  std::unique_lock<std::shared_mutex> lock(documents_mutex_);
  Document& document = documents_[uri];
  document.text = std::move(text);
  // One counter serves all documents and is not reset on close. A document opened as 1, closed and
  // reopened as 2 cannot match an analysis left over from 1.
  document.generation = next_generation_++;
  return document.generation;
}

bool Backend::is_current(const std::string& uri, std::uint64_t generation) const {
  std::shared_lock<std::shared_mutex> lock(documents_mutex_);
  const auto found = documents_.find(uri);
  return found != documents_.end() && found->second.generation == generation;
}

std::optional<std::string> Backend::get_text(const std::string& uri) const {
  std::shared_lock<std::shared_mutex> lock(documents_mutex_);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return std::nullopt;
  return found->second.text;
}

void Backend::did_open(const protocol::DidOpenParams& params) {
  const std::uint64_t generation = store(params.uri, params.text);
  analyze_and_publish(params.uri, params.text, generation);
}

void Backend::did_change(const protocol::DidChangeParams& params) {
  // Without a text the stored one and its generation stay, so an analysis already queued remains
  // current.
  if (!params.last_text) return;
  const std::uint64_t generation = store(params.uri, *params.last_text);
  analyze_and_publish(params.uri, *params.last_text, generation);
}

void Backend::did_save(const protocol::DidSaveParams& params) {
  if (params.text) {
    const std::uint64_t generation = store(params.uri, *params.text);
    analyze_and_publish(params.uri, *params.text, generation);
    return;
  }
  // Text and generation are copied under one lock; read separately, they could belong to two
  // different edits. The generation is reused because the text has not changed.
  std::optional<Document> stored;
  {
    std::shared_lock<std::shared_mutex> lock(documents_mutex_);
    const auto found = documents_.find(params.uri);
    if (found != documents_.end()) stored = found->second;
  }
  if (stored) analyze_and_publish(params.uri, std::move(stored->text), stored->generation);
}

void Backend::did_close(const protocol::DidCloseParams& params) {
  {
    // Erasing comes first, so an analysis that checks later finds nothing and stays silent, while
    // one already publishing is followed by the empty list below. The block ends before
    // publish_mutex_ is taken to keep the lock order.
    std::unique_lock<std::shared_mutex> lock(documents_mutex_);
    documents_.erase(params.uri);
  }
  // Published here, in arrival order, so that a later open's results always come after it.
  std::lock_guard<std::mutex> lock(publish_mutex_);
  client_.publish_diagnostics(params.uri, {});
}

void Backend::analyze_and_publish(std::string uri, std::string text, std::uint64_t generation) {
  spawn_([this, uri = std::move(uri), text = std::move(text), generation] {
    // Under fast typing most texts are replaced before their turn comes: skip those.
    if (!is_current(uri, generation)) return;
    const std::vector<protocol::Diagnostic> diagnostics = analyze(text);
    std::lock_guard<std::mutex> lock(publish_mutex_);
    // The text may have been replaced during the analysis. If generation 6 arrived while 5 was
    // running, 5 is dropped here and the work queued for 6 reports.
    if (is_current(uri, generation)) client_.publish_diagnostics(uri, diagnostics);
  });
}

std::optional<std::vector<protocol::DocumentSymbol>> Backend::document_symbol(
    const protocol::DocumentSymbolParams& params) {
  const std::optional<std::string> text = get_text(params.uri);
  if (!text) return std::nullopt;
  const std::optional<parser::File> file = parse_source(*text);
  if (!file) return std::nullopt;
  return collect_symbols(*file, *text);
}

std::optional<protocol::Location> Backend::goto_definition(const protocol::TextDocumentPositionParams& params) {
  const std::optional<std::string> text = get_text(params.uri);
  if (!text) return std::nullopt;
  const std::optional<FrontEnd> front = analyze_front_end(*text);
  if (!front) return std::nullopt;
  // The offset, the analysis and the resulting range all refer to the same copy of the text, so
  // they agree even if the document changes meanwhile.
  const std::uint32_t offset = position_to_byte_offset(*text, params.position.line, params.position.character);
  const auto found = find_definition_at(*front, *text, offset);
  if (!found) return std::nullopt;
  return protocol::Location{params.uri, span_to_range(found->first, found->second, *text)};
}

std::optional<std::string> Backend::hover(const protocol::TextDocumentPositionParams& params) {
  const std::optional<std::string> text = get_text(params.uri);
  if (!text) return std::nullopt;
  // The front end runs anew for each request; no result is kept from earlier ones.
  const std::optional<FrontEnd> front = analyze_front_end(*text);
  if (!front) return std::nullopt;
  const std::uint32_t offset = position_to_byte_offset(*text, params.position.line, params.position.character);
  return find_hover_at(*front, *text, offset);
}

}  // namespace zerlinth::lsp
