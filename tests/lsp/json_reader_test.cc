/*
 * Holds the fast JSON reader to the library's parser. A value from `read_json_fast` must equal the
 * library's, and `read_json` must give the library's result whether or not the fast path took the
 * body.
 */
#include "lsp/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace zerlinth::lsp {
namespace {

using nlohmann::json;

// Without exceptions a malformed body comes back as a discarded value, which the tests can
// compare.
json library(std::string_view body) { return json::parse(body, nullptr, /*allow_exceptions=*/false); }

// Bodies the fast path must read exactly as the library does.
TEST(JsonReader, FastPathTakesWhatEditorsSendAndAgreesWithTheLibrary) {
  const std::string change =
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.zl","version":7},)"
      R"("contentChanges":[{"text":"token T {\n\t\"s\u00e9r\u00e9\" -- \ud83d\ude00 caf\u00e9 \\ \/ \b\f\r é 😀\n}"}]}})";
  // Includes the largest unsigned 64-bit number, a repeated key and 40 nested arrays, a depth the
  // fast path must still take.
  const std::string cases[] = {
      change,
      R"({"id":1,"n":-12,"u":18446744073709551615,"f":1.5e3,"z":0,"neg0":-0.0})",
      R"( [ true , false , null , [] , {} , "" , "\u0000" ] )",
      R"({"dup":1,"dup":2})",
      "{\"nested\":" + std::string(40, '[') + std::string(40, ']') + "}",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    const std::optional<json> fast = read_json_fast(body);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(*fast, library(body));
  }
}

// Bodies the fast path hands on: malformed ones, invalid UTF-8, lone surrogates, raw control
// characters, very deep nesting. Through `read_json` each comes out as the library's value.
TEST(JsonReader, EverythingElseGoesToTheLibrary) {
  const std::string cases[] = {
      "",
      "{",
      R"({"a":1,})",
      R"([1 2])",
      R"({"a" 1})",
      R"("tab	inside")",
      "\"\xC3\x28\"",
      "\"\xED\xA0\x80\"",
      R"("\ud800")",
      R"("\udc00x")",
      R"("\ud800\u0041")",
      R"("\x")",
      R"(01)",
      R"(+1)",
      R"(1true)",
      R"({"big":1e400})",
      R"(tru)",
      R"({"a":1} x)",
      std::string(200, '[') + std::string(200, ']'),
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    const std::optional<json> fast = read_json_fast(body);
    const json expected = library(body);
    // The fast path may decline a body, but a value it does give must be the right one.
    if (fast) EXPECT_EQ(*fast, expected);
    const json read = read_json(body);
    EXPECT_EQ(read.is_discarded(), expected.is_discarded());
    if (!expected.is_discarded()) EXPECT_EQ(read, expected);
  }
  // The loop accepts either choice of path; this pins that invalid UTF-8 is declined.
  EXPECT_FALSE(read_json_fast("\"\xC3\x28\"").has_value());
  EXPECT_TRUE(read_json(std::string(200, '[') + std::string(200, ']')).is_array());
}

}  // namespace
}  // namespace zerlinth::lsp
