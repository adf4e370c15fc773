/*
 * Turns a text into the diagnostics an editor shows and converts between byte offsets and LSP
 * line/UTF-16 positions. For a full run the compiler and the lint work on the text, their byte
 * spans are gathered into one list, converted together, and paired with their messages again by
 * index. Single conversions measure from the start of the text instead, and both ways share the
 * same message builders. Nothing is kept between calls.
 */
#include "lsp/analysis.h"

#include <algorithm>
#include <cstring>

#include "driver/lint_check.h"
#include "support/source_index.h"
#include "support/utf8.h"

namespace zerlinth::lsp {
namespace {

// One text is handled per call and ranges are built from span offsets alone, so a fixed id is
// enough.
constexpr diag::SourceId kDocumentSource{0};

std::string with_help(std::string_view message, const std::optional<std::string_view>& help) {
  std::string text(message);
  // A help that is present but empty still adds the heading, since the test is for presence.
  if (help) {
    text += "\n\nhelp: ";
    text += *help;
  }
  return text;
}

// The line and UTF-16 column of `offset`; a character cut by the offset counts whole.
protocol::Position offset_to_position(std::string_view text, std::uint32_t offset) {
  const TextPosition at = text_position(text, offset, Snap::Up);
  return protocol::Position{at.line, at.utf16_column};
}

// The range comes from the caller, so that batched and single conversions build the same message.
protocol::Diagnostic diag_with_range(const diag::Diagnostic& d, protocol::Range range) {
  const std::optional<std::string_view> help = d.help ? std::optional<std::string_view>(*d.help) : std::nullopt;
  return protocol::Diagnostic{
      range,
      d.is_error() ? protocol::DiagnosticSeverity::Error : protocol::DiagnosticSeverity::Warning,
      diag::to_string(d.code),
      "zerlinth",
      with_help(d.message, help),
  };
}

protocol::Diagnostic finding_with_range(const lint::Finding& finding, protocol::Range range) {
  // Hint also stands for a severity value outside the listed cases.
  protocol::DiagnosticSeverity severity = protocol::DiagnosticSeverity::Hint;
  switch (finding.severity) {
    case lint::LintSeverity::Critical: severity = protocol::DiagnosticSeverity::Error; break;
    case lint::LintSeverity::Warning: severity = protocol::DiagnosticSeverity::Warning; break;
    case lint::LintSeverity::Info: severity = protocol::DiagnosticSeverity::Hint; break;
  }
  return protocol::Diagnostic{
      range,
      severity,
      std::string(finding.code),
      "zerlinth-lint",
      with_help(finding.message, finding.help),
  };
}

}  // namespace

std::vector<protocol::Diagnostic> analyze(std::string_view text) {
  const auto [diagnostics, findings] = lint::check_and_lint(text, kDocumentSource);
  // One pass over the text for all ranges: a damaged text of megabytes can carry a million
  // diagnostics, and converting each alone would scan the text from its start every time.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(diagnostics.size() + findings.size());
  for (const diag::Diagnostic& d : diagnostics) spans.emplace_back(d.span.start, d.span.end);
  for (const lint::Finding& finding : findings) spans.emplace_back(finding.span.start, finding.span.end);
  const std::vector<protocol::Range> ranges = spans_to_ranges(spans, text);
  std::vector<protocol::Diagnostic> published;
  published.reserve(spans.size());
  // `next` runs on from the first loop into the second, so both must keep the order in which
  // `spans` was filled. With two diagnostics and one finding, the finding gets ranges[2].
  std::size_t next = 0;
  for (const diag::Diagnostic& d : diagnostics) published.push_back(diag_with_range(d, ranges[next++]));
  for (const lint::Finding& finding : findings) published.push_back(finding_with_range(finding, ranges[next++]));
  return published;
}

protocol::Diagnostic diag_to_lsp(const diag::Diagnostic& d, std::string_view text) {
  return diag_with_range(d, span_to_range(d.span.start, d.span.end, text));
}

protocol::Diagnostic finding_to_lsp(const lint::Finding& finding, std::string_view text) {
  return finding_with_range(finding, span_to_range(finding.span.start, finding.span.end, text));
}

std::vector<protocol::Range> spans_to_ranges(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans,
                                             std::string_view text) {
  // Every offset with the slot its position goes to, visited in text order.
  std::vector<std::pair<std::size_t, std::size_t>> order;
  order.reserve(spans.size() * 2);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // Clamping keeps the scan below inside the text. Span i owns slots 2i for its start and 2i + 1
    // for its end.
    order.emplace_back(std::min<std::size_t>(spans[i].first, text.size()), 2 * i);
    order.emplace_back(std::min<std::size_t>(spans[i].second, text.size()), 2 * i + 1);
  }
  // `at` only moves forward, so the offsets must ascend; a smaller one coming later would receive
  // the position of a larger one.
  std::sort(order.begin(), order.end());
  std::vector<protocol::Range> ranges(spans.size());
  std::size_t at = 0;
  protocol::Position position{0, 0};
  for (const auto& [offset, slot] : order) {
    // As in offset_to_position, a character cut by the offset counts whole.
    while (at < offset) {
      // Only '\n' starts a new line; a '\r' is counted as a character of its line. In "a\nbc" the
      // span 2 to 9 is clamped to 2 to 4 and becomes 1:0 to 1:2.
      if (text[at] == '\n') {
        ++position.line;
        position.character = 0;
        ++at;
        continue;
      }
      // The step may pass `offset` when that lies inside a character. A second offset inside the
      // same character then skips the loop and gets the same position.
      const DecodedChar c = decode_utf8(text, at);
      position.character += static_cast<std::uint32_t>(utf16_units(c.code_point));
      at += c.length;
    }
    (slot % 2 == 0 ? ranges[slot / 2].start : ranges[slot / 2].end) = position;
  }
  return ranges;
}

protocol::Range span_to_range(std::uint32_t start, std::uint32_t end, std::string_view text) {
  return protocol::Range{offset_to_position(text, start), offset_to_position(text, end)};
}

// Offsets are 32 bits wide, as in the spans, so the text has to stay under 4 GiB.
std::uint32_t position_to_byte_offset(std::string_view text, std::uint32_t line, std::uint32_t character) {
  return static_cast<std::uint32_t>(offset_of(text, line, character));
}

}  // namespace zerlinth::lsp
