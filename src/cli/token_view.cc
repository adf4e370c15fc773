/*
 * Renders a token list as text, one line for each token. `render_tokens` finds the position
 * through the source index, cuts the covered text out of the source and adds what `value_of`
 * decodes. Source text and string values both pass through `escaped`, which keeps a token from
 * breaking its line.
 */
#include "cli/token_view.h"

#include <algorithm>
#include <cstdio>

#include "cli/utf8.h"
#include "support/hex.h"

namespace zerlinth::cli {
namespace {

// Both widths are minimums: longer text is kept whole and then has no space after it.
constexpr std::size_t kPositionWidth = 10;
constexpr std::size_t kKindWidth = 16;

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// `text` with line breaks and tabs escaped, so one token stays on one line, and inside a
// quoted value also quotes and backslashes; other control characters and malformed bytes
// are made visible.
std::string escaped(std::string_view text, bool quoted) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += quoted ? "\\\\" : "\\";
        break;
      case '"':
        out += quoted ? "\\\"" : "\"";
        break;
      default:
        out += c;
    }
  }
  // Has to run after the escapes: run first, it would turn a carriage return into a symbol and
  // `\r` would not appear.
  return printable(out, false);
}

std::string hex_of(const std::vector<std::uint8_t>& bytes) { return "0x" + hex_string(bytes); }

std::string value_of(const lexer::Token& token) {
  switch (token.kind) {
    case lexer::TokenKind::Integer: return u128_to_string(token.integer_value());
    case lexer::TokenKind::HexBytes: return hex_of(token.bytes_value());
    case lexer::TokenKind::Text: return "\"" + escaped(token.string_value(), true) + "\"";
    case lexer::TokenKind::Duration: {
      const lexer::DurationValue duration = token.duration_value();
      return std::to_string(duration.amount) + " " + std::string(lexer::to_string(duration.unit));
    }
    // The empty string makes `render_tokens` leave out the " = " part. An empty text literal still
    // shows, because its value includes the two quotes.
    default: return std::string();
  }
}

}  // namespace

std::string render_tokens(const std::vector<lexer::Token>& tokens, const SourceIndex& index) {
  std::string_view text = index.text();
  std::string out;
  for (const lexer::Token& token : tokens) {
    TextPosition at = index.position(token.span.start);
    // Both ends are clamped, so `substr` stays within the text and the length cannot go negative.
    // In a text of 5 bytes, a span from 5 to 6 gives empty backquotes.
    std::size_t start = std::min<std::size_t>(token.span.start, text.size());
    std::size_t end = std::clamp<std::size_t>(token.span.end, start, text.size());
    // The index counts lines and columns from 0, the output from 1.
    std::string line = padded(std::to_string(at.line + 1) + ":" + std::to_string(at.column + 1), kPositionWidth);
    line += padded(std::string(lexer::to_string(token.kind)), kKindWidth);
    line += "`" + escaped(text.substr(start, end - start), false) + "`";
    std::string value = value_of(token);
    if (!value.empty()) line += " = " + value;
    out += line + "\n";
  }
  return out;
}

}  // namespace zerlinth::cli
