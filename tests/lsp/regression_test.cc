// Inputs that once crashed or hung the server, run through the entry point that failed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "lsp/analysis.h"
#include "lsp/navigation.h"
#include "lsp/server.h"
#include "lsp/transport.h"

namespace zerlinth::lsp {
namespace {

using nlohmann::json;

std::string framed(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Runs a whole session on `input` and returns every frame the server wrote, parsed.
std::vector<json> serve(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  EXPECT_EQ(run_server(in, out), 0);
  std::istringstream written(out.str());
  FrameReader reader(written);
  std::vector<json> frames;
  std::string body;
  while (reader.read(body) == FrameStatus::Message) frames.push_back(json::parse(body));
  return frames;
}

const json* answer(const std::vector<json>& frames, int id) {
  for (const json& frame : frames) {
    if (frame.contains("id") && frame["id"] == id) return &frame;
  }
  return nullptr;
}

// Params nested a million deep were copied on the way to their handler, and copying a JSON
// value recurses once per level: the stack overflowed.
TEST(Regression, DeeplyNestedParamsAreNeverCopied) {
  const std::size_t depth = 1'000'000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  const std::string uri = "file:///a.zl";
  std::string input = framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
  input += framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                  R"(","languageId":"zerlinth","version":1,"text":"module M { f: amount }"}}})");
  input += framed(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":)" + nested + "}");
  input += framed(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":)" + nested + "}");
  input += framed(R"({"jsonrpc":"2.0","id":3,"method":"workspace/unknown","params":)" + nested + "}");
  input += framed(R"({"jsonrpc":"2.0","id":4,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":")" +
                  uri + R"("},"extra":)" + nested + "}}");
  input += framed(R"({"jsonrpc":"2.0","id":5,"method":"shutdown"})");
  input += framed(R"({"jsonrpc":"2.0","method":"exit"})");

  const std::vector<json> frames = serve(input);
  ASSERT_NE(answer(frames, 2), nullptr);
  EXPECT_EQ((*answer(frames, 2))["error"]["code"], -32602);
  ASSERT_NE(answer(frames, 3), nullptr);
  EXPECT_EQ((*answer(frames, 3))["error"]["code"], -32601);
  ASSERT_NE(answer(frames, 4), nullptr);
  EXPECT_EQ((*answer(frames, 4))["result"][0]["name"], "M");
}

// Each diagnostic's range was found by scanning the text from its start: a text of a few
// megabytes with a diagnostic on every line took hours to convert.
TEST(Regression, ManyDiagnosticsOnALongTextConvertInOnePass) {
  const std::size_t lines = 100'000;
  std::string text = "module M {\n";
  for (std::size_t i = 0; i < lines; ++i) text += "  // a comment in another language's style\n";
  text += "}\n";
  const std::vector<protocol::Diagnostic> diagnostics = analyze(text);
  ASSERT_EQ(diagnostics.size(), lines);
  for (std::size_t i = 0; i < lines; i += 9973) {
    EXPECT_EQ(diagnostics[i].range.start, (protocol::Position{static_cast<std::uint32_t>(i + 1), 2}));
  }
  EXPECT_EQ(diagnostics.back().range.start.line, lines);
}

// The same for the outline: two ranges per declaration, each found by a scan from the start.
TEST(Regression, OutlineOfAHundredThousandDeclarationsConvertsInOnePass) {
  const std::size_t fields = 100'000;
  std::string text = "module M {\n";
  for (std::size_t i = 0; i < fields; ++i) text += "  f" + std::to_string(i) + ": amount -- padding padding\n";
  text += "}\n";
  const auto file = parse_source(text);
  ASSERT_TRUE(file.has_value());
  const std::vector<protocol::DocumentSymbol> outline = collect_symbols(*file, text);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0].range.end.line, fields + 1);
  ASSERT_TRUE(outline[0].children.has_value());
  ASSERT_EQ(outline[0].children->size(), fields);
  const protocol::DocumentSymbol& last = outline[0].children->back();
  EXPECT_EQ(last.name, "f" + std::to_string(fields - 1));
  EXPECT_EQ(last.selection_range, (protocol::Range{{fields, 2}, {fields, 8}}));
  EXPECT_EQ(last, *decl_to_symbol(file->top_level.decls.back(), text));
}

}  // namespace
}  // namespace zerlinth::lsp
