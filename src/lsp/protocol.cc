/*
 * Turns JSON params into plain structs for the server, and its results back into JSON. The parse
 * functions read required fields through `member` and the typed readers built on it, which throw
 * InvalidParams, so a struct is returned only when its required fields were there. On the way out
 * the to_json functions nest, from positions up to symbols. Diagnostics have a second path that
 * writes the message text by hand and has to stay in step with the JSON one.
 */
#include "lsp/protocol.h"

#include <nlohmann/json.hpp>

#include "support/json_text.h"
#include "support/utf8.h"

namespace zerlinth::lsp::protocol {
namespace {

using nlohmann::json;

// Returns a reference into `object`, valid only as long as that value is. A key whose value is
// null counts as present, and the typed readers then refuse it by its type.
const json& member(const json& object, const char* key) {
  if (!object.is_object()) throw InvalidParams{"expected an object"};
  const auto found = object.find(key);
  if (found == object.end()) throw InvalidParams{std::string("missing `") + key + "`"};
  return *found;
}

std::string string_member(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_string()) throw InvalidParams{std::string("`") + key + "` must be a string"};
  return value.get<std::string>();
}

std::uint32_t unsigned_member(const json& object, const char* key) {
  const json& value = member(object, key);
  // The library stores an integer as signed or unsigned depending on how it was made, so both
  // forms are accepted: 7 passes either way, while -1 and 1.5 are refused.
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    throw InvalidParams{std::string("`") + key + "` must be an unsigned integer"};
  }
  // Read at 64 bits and then capped: 4294967296 becomes 4294967295, where a plain cast would wrap
  // it to 0.
  const std::uint64_t number = value.get<std::uint64_t>();
  return number > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(number);
}

std::string document_uri(const json& params) { return string_member(member(params, "textDocument"), "uri"); }

}  // namespace

DidOpenParams parse_did_open(const json& params) {
  const json& document = member(params, "textDocument");
  return DidOpenParams{string_member(document, "uri"), string_member(document, "text")};
}

DidChangeParams parse_did_change(const json& params) {
  DidChangeParams result{document_uri(params), std::nullopt};
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array()) throw InvalidParams{"`contentChanges` must be an array"};
  // initialize_result asks for full-text sync, so each change holds the whole document and the
  // last one alone gives its final state.
  if (!changes.empty()) result.last_text = string_member(changes.back(), "text");
  return result;
}

DidSaveParams parse_did_save(const json& params) {
  DidSaveParams result{document_uri(params), std::nullopt};
  // document_uri has already thrown if `params` is no object, and `contains` guards the `[]`,
  // which on a const value requires the key to exist. A null text counts as absent.
  if (params.contains("text") && !params["text"].is_null()) result.text = string_member(params, "text");
  return result;
}

DidCloseParams parse_did_close(const json& params) { return DidCloseParams{document_uri(params)}; }

TextDocumentPositionParams parse_text_document_position(const json& params) {
  const json& position = member(params, "position");
  return TextDocumentPositionParams{document_uri(params),
                                    Position{unsigned_member(position, "line"), unsigned_member(position, "character")}};
}

DocumentSymbolParams parse_document_symbol(const json& params) { return DocumentSymbolParams{document_uri(params)}; }

json to_json(const Position& position) { return json{{"line", position.line}, {"character", position.character}}; }

json to_json(const Range& range) { return json{{"start", to_json(range.start)}, {"end", to_json(range.end)}}; }

json to_json(const Diagnostic& diagnostic) {
  return json{{"range", to_json(diagnostic.range)},
              {"severity", static_cast<int>(diagnostic.severity)},
              {"code", diagnostic.code},
              {"source", diagnostic.source},
              {"message", diagnostic.message}};
}

json to_json(const DocumentSymbol& symbol) {
  json out{{"name", symbol.name},
           {"kind", symbol.kind},
           {"range", to_json(symbol.range)},
           {"selectionRange", to_json(symbol.selection_range)}};
  // Unset optional fields are left out of the object, not written as null.
  if (symbol.detail) out["detail"] = *symbol.detail;
  if (symbol.children) {
    json children = json::array();
    for (const DocumentSymbol& child : *symbol.children) children.push_back(to_json(child));
    out["children"] = std::move(children);
  }
  return out;
}

json to_json(const Location& location) { return json{{"uri", location.uri}, {"range", to_json(location.range)}}; }

json initialize_result() {
  // `change` 1 is full-text sync, on which parse_did_change relies; `includeText` asks the client
  // to send the text with a save.
  return json{
      {"capabilities",
       {{"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", true}}}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"documentSymbolProvider", true}}},
      {"serverInfo", {{"name", "zerlinth-lsp"}, {"version", "0.9.6"}}},
  };
}

json publish_diagnostics_params(const std::string& uri, const std::vector<Diagnostic>& diagnostics) {
  // Starts as an array so that an empty list is written as `[]` and not as null; an empty list is
  // how a client is told to clear a document's diagnostics.
  json list = json::array();
  for (const Diagnostic& diagnostic : diagnostics) list.push_back(to_json(diagnostic));
  return json{{"uri", uri}, {"diagnostics", std::move(list)}};
}

namespace {

// `text` as a JSON string, as the library writes it: valid UTF-8 as is, control characters
// escaped; in a text with invalid UTF-8 each invalid byte becomes one U+FFFD, as in every
// message the server sends.
void append_json_string(std::string& out, std::string_view text) {
  // This loop only checks. Nothing is appended until the whole text has passed, so the switch to a
  // repaired copy leaves no half-written string in `out`.
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const DecodedChar c = decode_utf8(text, at);
    if (!c.valid) {
      // The repaired copy has no invalid bytes left, so this call goes one level deep.
      append_json_string(out, valid_utf8(text));
      return;
    }
    at += c.length;
  }
  out += '"';
  append_json_escaped(out, text);
  out += '"';
}

void append_position(std::string& out, const Position& position) {
  out += "{\"character\":";
  out += std::to_string(position.character);
  out += ",\"line\":";
  out += std::to_string(position.line);
  out += '}';
}

}  // namespace

// A field added to to_json for Diagnostic must be added here too, at its sorted place; that order
// is also why `end` precedes `start` and `diagnostics` precedes `uri`.
std::string publish_diagnostics_message(const std::string& uri, const std::vector<Diagnostic>& diagnostics) {
  // Keys in the library's order (sorted), so the bytes match its serialisation.
  std::string out = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)";
  bool first = true;
  for (const Diagnostic& diagnostic : diagnostics) {
    if (!first) out += ',';
    first = false;
    out += R"({"code":)";
    append_json_string(out, diagnostic.code);
    out += R"(,"message":)";
    append_json_string(out, diagnostic.message);
    out += R"(,"range":{"end":)";
    append_position(out, diagnostic.range.end);
    out += R"(,"start":)";
    append_position(out, diagnostic.range.start);
    // The brace closes `range`; append_position has already closed `start`.
    out += R"(},"severity":)";
    out += std::to_string(static_cast<int>(diagnostic.severity));
    out += R"(,"source":)";
    append_json_string(out, diagnostic.source);
    out += '}';
  }
  out += R"(],"uri":)";
  append_json_string(out, uri);
  // Closes `params` and then the message itself.
  out += "}}";
  return out;
}

json log_message_params(int type, const std::string& message) { return json{{"type", type}, {"message", message}}; }

json hover_result(const std::string& markdown) {
  return json{{"contents", {{"kind", "markdown"}, {"value", markdown}}}};
}

json document_symbol_result(const std::vector<DocumentSymbol>& symbols) {
  json list = json::array();
  for (const DocumentSymbol& symbol : symbols) list.push_back(to_json(symbol));
  return list;
}

}  // namespace zerlinth::lsp::protocol
