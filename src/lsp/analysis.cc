#include "lsp/analysis.h"

#include <algorithm>
#include <cstring>

#include "driver/lint_check.h"

namespace zerlinth::lsp {
namespace {

constexpr diag::SourceId kDocumentSource{0};

std::string with_help(std::string_view message, const std::optional<std::string_view>& help) {
  std::string text(message);
  if (help) {
    text += "\n\nhelp: ";
    text += *help;
  }
  return text;
}

// Length in bytes of the UTF-8 sequence introduced by `lead`; a stray continuation byte or
// an invalid lead counts as one byte so that malformed text still advances.
std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// UTF-16 units of the character introduced by `lead`: two for the four-byte sequences
// outside the basic multilingual plane.
std::uint32_t utf16_units(unsigned char lead) { return (lead >= 0xF0 && lead < 0xF8) ? 2 : 1; }

protocol::Position offset_to_position(std::string_view text, std::uint32_t offset) {
  const std::size_t clamped = std::min<std::size_t>(offset, text.size());
  const std::string_view before = text.substr(0, clamped);
  const auto line = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  std::size_t at = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  std::uint32_t character = 0;
  // A sequence cut by the offset (only an E010 end can do that) counts as the whole character.
  while (at < clamped) {
    const auto lead = static_cast<unsigned char>(text[at]);
    character += utf16_units(lead);
    at += utf8_sequence_length(lead);
  }
  return protocol::Position{line, character};
}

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
    order.emplace_back(std::min<std::size_t>(spans[i].first, text.size()), 2 * i);
    order.emplace_back(std::min<std::size_t>(spans[i].second, text.size()), 2 * i + 1);
  }
  std::sort(order.begin(), order.end());
  std::vector<protocol::Range> ranges(spans.size());
  std::size_t at = 0;
  protocol::Position position{0, 0};
  for (const auto& [offset, slot] : order) {
    while (at < offset) {
      if (text[at] == '\n') {
        ++position.line;
        position.character = 0;
        ++at;
        continue;
      }
      const auto lead = static_cast<unsigned char>(text[at]);
      position.character += utf16_units(lead);
      // As in offset_to_position, a sequence cut by the offset counts whole, but a line feed
      // inside a malformed sequence still starts a line.
      const std::size_t end = std::min(text.size(), at + utf8_sequence_length(lead));
      ++at;
      while (at < end && text[at] != '\n') ++at;
    }
    (slot % 2 == 0 ? ranges[slot / 2].start : ranges[slot / 2].end) = position;
  }
  return ranges;
}

protocol::Range span_to_range(std::uint32_t start, std::uint32_t end, std::string_view text) {
  return protocol::Range{offset_to_position(text, start), offset_to_position(text, end)};
}

std::uint32_t position_to_byte_offset(std::string_view text, std::uint32_t line, std::uint32_t character) {
  if (text.empty()) return 0;
  std::size_t line_start = 0;
  for (std::uint32_t passed = 0; passed < line; ++passed) {
    const std::size_t feed = text.find('\n', line_start);
    if (feed == std::string_view::npos || feed + 1 >= text.size()) {
      // Past the last line (or on the empty line after a final line feed): the start of
      // the last line of the text.
      const std::size_t last_feed = text.rfind('\n');
      return static_cast<std::uint32_t>(last_feed == std::string_view::npos ? 0 : last_feed + 1);
    }
    line_start = feed + 1;
  }
  std::size_t at = line_start;
  std::uint32_t units = 0;
  while (units < character && at < text.size() && text[at] != '\n') {
    const auto lead = static_cast<unsigned char>(text[at]);
    units += utf16_units(lead);
    at = std::min(text.size(), at + utf8_sequence_length(lead));
  }
  return static_cast<std::uint32_t>(at);
}

}  // namespace zerlinth::lsp
