#include "lsp/protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/utf8.h"

namespace zerlinth::lsp::protocol {
namespace {

using nlohmann::json;

// The message as the library writes it, each text first repaired to valid UTF-8 (one
// U+FFFD per invalid byte), as the server repairs everything it sends.
std::string library_serialisation(const std::string& uri, std::vector<Diagnostic> diagnostics) {
  for (Diagnostic& diagnostic : diagnostics) diagnostic.message = valid_utf8(diagnostic.message);
  const json message{{"jsonrpc", "2.0"},
                     {"method", "textDocument/publishDiagnostics"},
                     {"params", publish_diagnostics_params(valid_utf8(uri), diagnostics)}};
  return message.dump(-1, ' ', false, json::error_handler_t::strict);
}

// The directly written notification is byte for byte the library's: plain and non-ASCII
// text, every escaped character, invalid UTF-8 (one U+FFFD per invalid byte), no diagnostics.
TEST(PublishDiagnosticsMessage, MatchesTheLibrarysSerialisation) {
  static constexpr char kControls[] = "ctl \b\f\n\r\t \x01\x1F \0 end";
  const Range range{{3, 7}, {12, 0}};
  const std::vector<std::vector<Diagnostic>> lists = {
      {},
      {{range, DiagnosticSeverity::Error, "E001", "zerlinth", "unexpected character `@`"}},
      {{range, DiagnosticSeverity::Warning, "E601", "zerlinth", "token construct missing `symbol` — using default"},
       {{{0, 0}, {0, 1}}, DiagnosticSeverity::Hint, "C001", "zerlinth-lint", "quote \" backslash \\ 😀 \x7F"}},
      {{range, DiagnosticSeverity::Error, "E010", "zerlinth", std::string(kControls, sizeof kControls - 1)}},
      {{range, DiagnosticSeverity::Error, "E001", "zerlinth", "bad \xE2\x28\xA1 and \xFF bytes"}},
  };
  for (const std::string uri : {"file:///a.zl", "file:///d\xC3\xA9j\xC3\xA0 \"q\".zl", "file:///\xC3"}) {
    for (const auto& diagnostics : lists) {
      EXPECT_EQ(publish_diagnostics_message(uri, diagnostics), library_serialisation(uri, diagnostics));
    }
  }
  const std::string written = publish_diagnostics_message("file:///a.zl", lists.back());
  EXPECT_NE(written.find("bad \xEF\xBF\xBD(\xEF\xBF\xBD and \xEF\xBF\xBD bytes"), std::string::npos);
}

}  // namespace
}  // namespace zerlinth::lsp::protocol
