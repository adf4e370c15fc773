#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zerlinth::lsp::protocol {

// A zero-based line and a zero-based character offset in UTF-16 code units.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

enum class DiagnosticSeverity : int { Error = 1, Warning = 2, Information = 3, Hint = 4 };

// The fields of an LSP diagnostic that the server fills; the others are always absent.
struct Diagnostic {
  Range range;
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string code;
  std::string source;
  std::string message;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// The one content change the server reads of a didChange: the full new text.
struct DidOpenParams {
  std::string uri;
  std::string text;
};
struct DidChangeParams {
  std::string uri;
  // The text of the last content change; empty when the notification carried none.
  std::optional<std::string> last_text;
};
struct DidSaveParams {
  std::string uri;
  std::optional<std::string> text;
};
struct DidCloseParams {
  std::string uri;
};
// The document and cursor of a definition or hover request.
struct TextDocumentPositionParams {
  std::string uri;
  Position position;
};
struct DocumentSymbolParams {
  std::string uri;
};

// An outline entry; `children` absent (not empty) when nothing is nested.
struct DocumentSymbol {
  std::string name;
  std::optional<std::string> detail;
  int kind = 0;
  Range range;
  Range selection_range;
  std::optional<std::vector<DocumentSymbol>> children;
  friend bool operator==(const DocumentSymbol&, const DocumentSymbol&) = default;
};

struct Location {
  std::string uri;
  Range range;
  friend bool operator==(const Location&, const Location&) = default;
};

// Parsers of request and notification params; each throws `InvalidParams` when a field
// the server reads is missing or has the wrong type.
struct InvalidParams {
  std::string message;
};
DidOpenParams parse_did_open(const nlohmann::json& params);
DidChangeParams parse_did_change(const nlohmann::json& params);
DidSaveParams parse_did_save(const nlohmann::json& params);
DidCloseParams parse_did_close(const nlohmann::json& params);
TextDocumentPositionParams parse_text_document_position(const nlohmann::json& params);
DocumentSymbolParams parse_document_symbol(const nlohmann::json& params);

// JSON forms of the server's results and notifications.
nlohmann::json to_json(const Position& position);
nlohmann::json to_json(const Range& range);
nlohmann::json to_json(const Diagnostic& diagnostic);
nlohmann::json to_json(const DocumentSymbol& symbol);
nlohmann::json to_json(const Location& location);
nlohmann::json initialize_result();
nlohmann::json publish_diagnostics_params(const std::string& uri, const std::vector<Diagnostic>& diagnostics);
// The whole publishDiagnostics notification as text, written straight from the list: the
// same bytes as the serialised message built from `publish_diagnostics_params`, without a
// JSON tree per diagnostic (a damaged text can carry hundreds of thousands).
std::string publish_diagnostics_message(const std::string& uri, const std::vector<Diagnostic>& diagnostics);
nlohmann::json log_message_params(int type, const std::string& message);
nlohmann::json hover_result(const std::string& markdown);
nlohmann::json document_symbol_result(const std::vector<DocumentSymbol>& symbols);

}  // namespace zerlinth::lsp::protocol
