#include "lsp/protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zerlinth::lsp::protocol {
namespace {

using nlohmann::json;

std::string library_serialisation(const std::string& uri, const std::vector<Diagnostic>& diagnostics) {
  const json message{{"jsonrpc", "2.0"},
                     {"method", "textDocument/publishDiagnostics"},
                     {"params", publish_diagnostics_params(uri, diagnostics)}};
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The directly written notification is byte for byte the library's: plain and non-ASCII
// text, every escaped character, invalid UTF-8 (repaired by the library), no diagnostics.
TEST(PublishDiagnosticsMessage, MatchesTheLibrarysSerialisation) {
  const Range range{{3, 7}, {12, 0}};
  const std::vector<std::vector<Diagnostic>> lists = {
      {},
      {{range, DiagnosticSeverity::Error, "E001", "zerlinth", "unexpected character `@`"}},
      {{range, DiagnosticSeverity::Warning, "E601", "zerlinth", "token construct missing `symbol` — using default"},
       {{{0, 0}, {0, 1}}, DiagnosticSeverity::Hint, "C001", "zerlinth-lint", "quote \" backslash \\ 😀 \x7F"}},
      {{range, DiagnosticSeverity::Error, "E010", "zerlinth", std::string("ctl \b\f\n\r\t \x01\x1F \0 end", 22)}},
      {{range, DiagnosticSeverity::Error, "E001", "zerlinth", "bad \xE2\x28\xA1 and \xFF bytes"}},
  };
  for (const std::string uri : {"file:///a.zl", "file:///d\xC3\xA9j\xC3\xA0 \"q\".zl", "file:///\xC3"}) {
    for (const auto& diagnostics : lists) {
      EXPECT_EQ(publish_diagnostics_message(uri, diagnostics), library_serialisation(uri, diagnostics));
    }
  }
}

}  // namespace
}  // namespace zerlinth::lsp::protocol
