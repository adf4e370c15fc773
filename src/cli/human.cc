/*
 * Draws a report as a terminal excerpt: heading, position, source line with carets, and a help
 * line when there is one. SourceIndex turns byte offsets into positions, and show_line cuts the
 * line to a window and counts display columns in the same pass, so the carets follow the text as
 * drawn. ErrorLimit is asked about each report before it is shown, in output order, because its
 * answer depends on the errors admitted so far; closing then sums up the rest.
 */
#include "cli/human.h"

#include <algorithm>

#include "cli/utf8.h"
#include "support/fill.h"

namespace zerlinth::cli {
namespace {

// Bytes of the line shown on each side of the span, and the longest underline, so that a
// huge single-line text prints a short excerpt per report.
constexpr std::size_t kContextBytes = 120;
constexpr std::size_t kMaxUnderlineBytes = 240;
// Tabs become a fixed number of spaces, so caret positions do not depend on the terminal's tab
// stops.
constexpr int kTabWidth = 4;
constexpr std::string_view kEllipsis = "...";

// Some editors start a file with a byte-order mark; the lexer reports it as an unexpected
// character, and a terminal reader is told how to get rid of it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kByteOrderMarkHelp = "save the file as UTF-8 without a byte-order mark";

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kBoldRed = "\x1b[1;31m";
constexpr std::string_view kBoldYellow = "\x1b[1;33m";
constexpr std::string_view kBoldCyan = "\x1b[1;36m";
constexpr std::string_view kBoldBlue = "\x1b[1;34m";

std::string paint(std::string_view text, std::string_view color, Style style) {
  // Without colour the reset code is left out as well.
  if (!style.color) return std::string(text);
  return std::string(color) + std::string(text) + std::string(kReset);
}

std::string_view label_of(Level level) {
  switch (level) {
    case Level::Error:
      return "error";
    case Level::Warning:
      return "warning";
    case Level::Info:
      return "info";
  }
  return "error";
}

std::string_view color_of(Level level) {
  switch (level) {
    case Level::Error:
      return kBoldRed;
    case Level::Warning:
      return kBoldYellow;
    case Level::Info:
      return kBoldCyan;
  }
  return kBoldRed;
}

// The excerpt of the span's first line and where the carets go under it.
struct ShownLine {
  // Counted from 0; render_human adds 1 for display.
  std::uint32_t line = 0;
  std::string text;
  // Columns before the first caret, including a leading ellipsis.
  int lead = 0;
  // Display columns, not characters: a character two columns wide gets two carets.
  int carets = 0;
};

// Appends how a character of the source line is drawn; returns the columns it takes.
int draw(std::string& out, std::string_view text, std::size_t at, const DecodedChar& c) {
  if (c.code_point == '\t') {
    out.append(kTabWidth, ' ');
    return kTabWidth;
  }
  // Control characters and malformed bytes go through printable; copied raw, an escape character
  // in the source could start a terminal code. Each is counted as one column.
  if (c.code_point < 0x20 || c.code_point == 0x7F || !c.valid) {
    out += printable(text.substr(at, c.length));
    return 1;
  }
  out.append(text.substr(at, c.length));
  return display_width(c.code_point);
}

ShownLine show_line(const SourceIndex& index, std::size_t start_offset, std::size_t end_offset) {
  std::string_view text = index.text();
  TextPosition start = index.position(start_offset, Snap::Down);
  ShownLine shown;
  shown.line = start.line;
  std::size_t line_start = index.line_start(start.line);
  std::size_t content_end = index.line_end(start.line);
  // A carriage return before the line feed belongs to the line break, not to the excerpt.
  if (content_end > line_start && content_end < text.size() && text[content_end - 1] == '\r') --content_end;

  std::size_t s = start.offset;
  // A span that runs on to later lines is underlined only to the end of this one. The inner max
  // matters when the span starts on the line break, past the content: clamp needs its upper bound
  // not to be below s.
  std::size_t u_end = std::clamp(end_offset, s, std::max(s, content_end));
  // A span of 1000 bytes from offset 0 is cut at 240; the next step moves that end up to a
  // character boundary, so no character is half underlined.
  u_end = std::min(u_end, s + kMaxUnderlineBytes);
  u_end = std::max(s, index.position(u_end, Snap::Up).offset);

  // Compares the distance before subtracting, since unsigned offsets would wrap near the start of
  // the text. A span 300 bytes into its line opens the window at byte 180 of the line, and the
  // loop below moves it on to a whole character.
  std::size_t window_start = s - line_start > kContextBytes ? s - kContextBytes : line_start;
  while (window_start < s && is_continuation_byte(text[window_start])) ++window_start;
  // The outer max keeps the window from closing before the underline does.
  std::size_t window_end = std::max(u_end, std::min(content_end, u_end + kContextBytes));
  while (window_end > u_end && window_end < content_end && is_continuation_byte(text[window_end])) --window_end;

  if (window_start > line_start) {
    shown.text += kEllipsis;
    shown.lead += static_cast<int>(kEllipsis.size());
  }
  std::size_t at = window_start;
  while (at < window_end) {
    DecodedChar c = decode_utf8(text, at);
    int width = draw(shown.text, text, at, c);
    // Characters wholly before the span push the carets right, those it touches are underlined,
    // later ones are only drawn. A tab followed by a marked `x` gives lead 4 and carets 1.
    if (at + c.length <= s) {
      shown.lead += width;
    } else if (at < u_end) {
      shown.carets += width;
    }
    at += c.length;
  }
  if (window_end < content_end) shown.text += kEllipsis;
  // An empty span covers no character but still gets one caret to show the place.
  shown.carets = std::max(shown.carets, 1);
  return shown;
}

std::optional<std::string> help_for(const Report& report, std::string_view text) {
  if (report.help) return report.help;
  // A report's own help has already won by this point. The mark can be the cause only at offset 0.
  if (report.code == "E001" && report.span.start == 0 && text.starts_with(kByteOrderMark)) {
    return std::string(kByteOrderMarkHelp);
  }
  return std::nullopt;
}

}  // namespace

void render_human(std::string& out, const Report& report, std::string_view path, const SourceIndex& index,
                  Style style) {
  std::string_view color = color_of(report.level);
  out += paint(std::string(label_of(report.level)) + "[" + report.code + "]", color, style);
  out += paint(": " + visible(report.message), kBold, style);
  out += '\n';

  TextPosition start = index.position(report.span.start, Snap::Down);
  ShownLine shown = show_line(index, report.span.start, report.span.end);
  std::string line_number = std::to_string(shown.line + 1);
  std::string pad(line_number.size(), ' ');

  out += pad + paint("-->", kBoldBlue, style) + " " + printable(path, false) + ":" + line_number + ":" +
         std::to_string(start.column + 1) + "\n";
  out += pad + " " + paint("|", kBoldBlue, style) + "\n";
  // An empty source line leaves no trailing space after the bar.
  out += paint(line_number + " |", kBoldBlue, style) + (shown.text.empty() ? "" : " " + shown.text) + "\n";
  out += pad + " " + paint("|", kBoldBlue, style) + " " + std::string(shown.lead, ' ') +
         paint(std::string(shown.carets, '^'), color, style) + "\n";
  if (std::optional<std::string> help = help_for(report, index.text())) {
    out += pad + " " + paint("=", kBoldBlue, style) + " " + paint("help", kBold, style) + ": " + visible(*help) +
           "\n";
  }
  out += "\n";
}

std::string render_summary(const Tally& tally, Style style) {
  if (tally.empty()) return {};
  return paint(summary(tally), kBold, style) + "\n";
}

bool ErrorLimit::admit(Level level) {
  // Tested before counting: with a limit of 2 the second error is still shown, and whatever comes
  // after it, warnings included, is held back.
  if (limit_ != 0 && shown_errors_ >= limit_) {
    held_back_.add(level);
    return false;
  }
  if (level == Level::Error) ++shown_errors_;
  return true;
}

std::string ErrorLimit::closing(Style style) const {
  if (held_back_.empty()) return {};
  return paint(fill("{} not shown after the first {} errors (`--error-limit 0` shows all)",
                    {summary(held_back_), std::to_string(limit_)}),
               kBold, style) +
         "\n";
}

}  // namespace zerlinth::cli
