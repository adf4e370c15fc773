/*
 * Checks how byte offsets, compiler diagnostics and lint findings become what an editor is sent,
 * and what `analyze` reports for whole sources. Positions are tested in both directions, from
 * bytes to line and UTF-16 column and back, and against `SourceIndex`, so the conversions have to
 * agree with each other. The diagnostic tests build on the same span conversion, then look at
 * code, severity, source and joined help text. The last test runs complete modules through
 * `analyze` and searches each result for one expected report. Each test builds its own input and
 * shares no state.
 */
#include "lsp/analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/source_index.h"

namespace zerlinth::lsp {
namespace {

using protocol::Position;
using protocol::Range;

// `start` and `end` are byte offsets, while the expected lines and columns count from zero in
// UTF-16 units. In "a\xC3\xA9\nb" the second character fills bytes 1 and 2, so byte 3 is column 2.
TEST(SpanToRange, CountsLinesAndUtf16Units) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::uint32_t start, end;
    Range range;
  };
  // An offset inside a character moves to that character's end: byte 1 of "\xC3\xA9z" gives column
  // 1, not 0. An end of 99 in a five-byte text is treated as 5. Literals such as "\xE2" "ab x" are
  // split because a hex escape would otherwise take in the following `a` and `b` as digits.
  const Case cases[] = {
      {"empty text", "", 0, 0, {{0, 0}, {0, 0}}},
      {"second line", "ab\ncd", 3, 5, {{1, 0}, {1, 2}}},
      {"ends after a line feed", "ab\ncd", 2, 3, {{0, 2}, {1, 0}}},
      {"two-byte character is one unit", "a\xC3\xA9\nb", 3, 3, {{0, 2}, {0, 2}}},
      {"astral character is two units", "\xF0\x9F\x98\x80x", 4, 5, {{0, 2}, {0, 3}}},
      {"clamped past the end", "ab\ncd", 3, 99, {{1, 0}, {1, 2}}},
      {"offset inside a character", "\xC3\xA9z", 1, 3, {{0, 1}, {0, 2}}},
      {"carriage return stays on its line", "a\r\nb", 2, 3, {{0, 2}, {1, 0}}},
      {"an invalid byte is one unit", "\xE2" "ab x", 4, 5, {{0, 4}, {0, 5}}},
      {"a truncated sequence is one unit per byte", "\xF0\x9F\x98z", 3, 4, {{0, 3}, {0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(span_to_range(c.start, c.end, c.text), c.range);
  }
}

// The server and the command line count columns with one decoder: after an invalid byte both
// give the same column, and the one-pass conversion gives what the single one does.
TEST(SpanToRange, AgreesWithTheCommandLineColumns) {
  // Mixes stray bytes, an encoded surrogate, an overlong form and a sequence cut off by a line
  // feed with valid characters, the places where two decoders could count differently.
  const std::string texts[] = {
      "\xE2" "ab x", "a\xFF\xFE\xC3x\ny\xF0\x9F\x98\x80z", "\xED\xA0\x80 surrogate\n\xC0\x80 overlong", "\xE2\x82\n\xE2\x82\xAC",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const SourceIndex index(text);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    // One empty span for each byte offset, the end of the text included, so that `ranges[at]`
    // below belongs to offset `at`.
    for (std::uint32_t at = 0; at <= text.size(); ++at) spans.emplace_back(at, at);
    const std::vector<Range> ranges = spans_to_ranges(spans, text);
    for (std::uint32_t at = 0; at <= text.size(); ++at) {
      // Rounding up matches `span_to_range`, which also moves an offset inside a character
      // forward.
      const TextPosition expected = index.position(at, Snap::Up);
      const Range single = span_to_range(at, at, text);
      EXPECT_EQ(single.start, (Position{expected.line, expected.utf16_column})) << "at " << at;
      EXPECT_EQ(ranges[at], single) << "at " << at;
      // The way back is compared with the snapped offset, not with `at`. In the second text the
      // four-byte character starts at byte 7, so offset 8 comes back as 11.
      EXPECT_EQ(position_to_byte_offset(text, expected.line, expected.utf16_column), expected.offset) << "at " << at;
    }
  }
}

TEST(PositionToByteOffset, ClampsToLineAndText) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::uint32_t line, character, offset;
  };
  const Case cases[] = {
      {"empty text", "", 3, 3, 0},
      {"start of line 1", "ab\ncd", 1, 0, 3},
      {"after a two-byte character", "a\xC3\xA9\nb", 0, 2, 3},
      {"past the end of line 0", "ab\ncd", 0, 99, 2},
      {"line beyond the last", "ab\ncd", 7, 0, 3},
      {"empty line after a final line feed", "ab\n", 7, 0, 3},
      {"astral character takes two units", "\xF0\x9F\x98\x80x", 0, 2, 4},
      {"past the end of the last line", "ab\ncd", 1, 9, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(position_to_byte_offset(c.text, c.line, c.character), c.offset);
  }
}

// The code is padded to three digits, so 5 becomes "E005". The letter does not follow the
// severity: the warning 303 is still published as "E303". A help that is set but empty keeps its
// heading.
TEST(DiagToLsp, JoinsHelpAndNamesTheCode) {
  const std::string text = "ab\ncd";
  const diag::Span span{diag::SourceId{0}, 3, 5};
  const protocol::Diagnostic with_help =
      diag_to_lsp(diag::Diagnostic::error(diag::DiagCode{5}, "m", span).with_help("h"), text);
  EXPECT_EQ(with_help, (protocol::Diagnostic{{{1, 0}, {1, 2}}, protocol::DiagnosticSeverity::Error, "E005", "zerlinth", "m\n\nhelp: h"}));

  const protocol::Diagnostic empty_help =
      diag_to_lsp(diag::Diagnostic::warning(diag::DiagCode{303}, "m", span).with_help(""), text);
  EXPECT_EQ(empty_help.message, "m\n\nhelp: ");
  EXPECT_EQ(empty_help.severity, protocol::DiagnosticSeverity::Warning);
  EXPECT_EQ(empty_help.code, "E303");
}

// `Info` becomes a hint, not an information message. The finding's code is already text and passes
// through unchanged, and the source differs from that of compiler diagnostics.
TEST(FindingToLsp, MapsLintSeverities) {
  struct Case {
    lint::LintSeverity severity;
    protocol::DiagnosticSeverity published;
  };
  const Case cases[] = {
      {lint::LintSeverity::Critical, protocol::DiagnosticSeverity::Error},
      {lint::LintSeverity::Warning, protocol::DiagnosticSeverity::Warning},
      {lint::LintSeverity::Info, protocol::DiagnosticSeverity::Hint},
  };
  for (const Case& c : cases) {
    const lint::Finding finding{"I1103", "big", std::string_view("split it"), diag::Span{diag::SourceId{0}, 0, 1}, c.severity};
    const protocol::Diagnostic d = finding_to_lsp(finding, "x");
    EXPECT_EQ(d.severity, c.published);
    EXPECT_EQ(d.source, "zerlinth-lint");
    EXPECT_EQ(d.code, "I1103");
    EXPECT_EQ(d.message, "big\n\nhelp: split it");
  }
}

}  // namespace
}  // namespace zerlinth::lsp

namespace zerlinth::lsp {
namespace {

// What the server publishes (and `zerlinthc check` prints, from the same check) for an
// unclosed escape, an encrypted value written into a decoded value, a write after a
// transfer on the same path, and storage targets and reads the lowering refuses.
TEST(Analyze, PublishesEscapeLeakReentrancyAndLocalStructReports) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string code;
    std::string message_start;
  };
  // Declarations for the last case only; the other sources are complete modules.
  const std::string structs =
      "module M {\n  struct Point { x: amount, y: amount }\n  struct Entry { key: hash, n: amount }\n"
      "  field spot: Point\n  field entries: map<address, Entry>\n";
  // In the transfer case only the `else` branch writes after its transfer, so the report has to
  // come from following that one path.
  const Case cases[] = {
      {"unclosed escape", "module M {\n  note: \"\\u{41\"\n}", "E010",
       "invalid escape sequence in string literal: `\\u{...`"},
      {"encrypted into a decoded value",
       "module M {\n  encrypted s: amount\n  action a() only caller {\n    let d = decode(0x00)\n    d.f = s\n  }\n}",
       "E301", "cannot assign an encrypted value to a plaintext target"},
      {"write after the second of two transfers",
       "module M {\n  field total: amount\n  event Paid(value: amount)\n  @non_reentrant\n"
       "  action pay(amt: amount, a: address, b: address) only caller when amt > 0 {\n"
       "    if amt > 5 {\n      transfer 1 to a\n    } else {\n      transfer 2 to b\n      total = 0\n    }\n"
       "    emit Paid(amt)\n  }\n}",
       "C001", "state modified after external Transfer"},
      {"member of a local without a struct type",
       structs + "  action r() only caller {\n    let d = decode(0x00)\n    d.y = 1\n  }\n}", "E430",
       "assignment to a member of the local `d`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<protocol::Diagnostic> published = analyze(c.text);
    bool found = false;
    for (const protocol::Diagnostic& d : published) {
      // A source may give further diagnostics, so one match is enough. `rfind` from position 0 can
      // only match at the start, which makes this a prefix test.
      found = found || (d.code == c.code && d.message.rfind(c.message_start, 0) == 0);
    }
    EXPECT_TRUE(found) << c.code << " missing among " << published.size() << " diagnostics";
  }
}

}  // namespace
}  // namespace zerlinth::lsp
