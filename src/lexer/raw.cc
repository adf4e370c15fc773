#include "lexer/raw.h"

#include <array>
#include <cstring>
#include <limits>

namespace zerlinth::lexer {

namespace {

// What a byte may start or continue; one table lookup per byte keeps the hot loops tight.
enum ByteFlags : std::uint8_t {
  kIdentStart = 1 << 0,     // ASCII letter or underscore
  kIdentContinue = 1 << 1,  // ASCII letter, digit or underscore
  kDecimalContinue = 1 << 2,  // digit or underscore
  kHexContinue = 1 << 3,    // hex digit or underscore
  kStringPlain = 1 << 4,    // a byte a string copies without a second look
  kBlank = 1 << 5,          // space or horizontal tab
};

constexpr std::array<std::uint8_t, 256> make_byte_flags() {
  std::array<std::uint8_t, 256> flags{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    const bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    std::uint8_t f = 0;
    if (letter || c == '_') f |= kIdentStart;
    if (letter || digit || c == '_') f |= kIdentContinue;
    if (digit || c == '_') f |= kDecimalContinue;
    if (hex || c == '_') f |= kHexContinue;
    if (c != '"' && c != '\\' && c != '\n' && c != '\r') f |= kStringPlain;
    if (c == ' ' || c == '\t') f |= kBlank;
    flags[static_cast<std::size_t>(c)] = f;
  }
  return flags;
}

constexpr std::array<std::uint8_t, 256> kByteFlags = make_byte_flags();

inline bool has(unsigned char byte, std::uint8_t flag) { return (kByteFlags[byte] & flag) != 0; }

// Spans hold 32-bit offsets; a text beyond 4 GiB saturates rather than wraps.
inline std::uint32_t offset(std::size_t at) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(at < kMax ? at : kMax);
}

class RawScanner {
 public:
  explicit RawScanner(std::string_view text) : text_(text) {}

  std::vector<RawToken> run() {
    std::vector<RawToken> tokens;
    // Realistic sources average well over four bytes per raw token.
    tokens.reserve(text_.size() / 4 + 16);
    const std::size_t size = text_.size();
    std::size_t at = 0;
    while (true) {
      while (at < size && has(byte(at), kBlank)) ++at;
      if (at >= size) break;
      const std::size_t start = at;
      RawToken token = scan_one(at);
      token.start = offset(start);
      token.end = offset(at);
      tokens.push_back(token);
    }
    return tokens;
  }

 private:
  unsigned char byte(std::size_t at) const { return static_cast<unsigned char>(text_[at]); }
  bool next_is(std::size_t at, char c) const { return at < text_.size() && text_[at] == c; }

  static RawToken of(RawKind kind) { return RawToken{kind, TokenKind::Error, RawLexError::UnexpectedCharacter, 0, 0}; }
  static RawToken punct(TokenKind kind) { return RawToken{RawKind::Punctuation, kind, RawLexError::UnexpectedCharacter, 0, 0}; }
  static RawToken error(RawLexError error) { return RawToken{RawKind::Error, TokenKind::Error, error, 0, 0}; }

  // Scans the token starting at `at` (not a blank) and leaves `at` just past it.
  RawToken scan_one(std::size_t& at) {
    const char c = text_[at];
    switch (c) {
      case '\n': ++at; return of(RawKind::LineBreak);
      case '\r':
        if (next_is(at + 1, '\n')) {
          at += 2;
          return of(RawKind::LineBreak);
        }
        ++at;
        return error(RawLexError::BareCarriageReturn);
      case '"': return scan_string(at);
      case '0':
        if (next_is(at + 1, 'x')) {
          at += 2;
          while (at < text_.size() && has(byte(at), kHexContinue)) ++at;
          return of(RawKind::HexLiteral);
        }
        [[fallthrough]];
      case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        ++at;
        while (at < text_.size() && has(byte(at), kDecimalContinue)) ++at;
        return of(RawKind::DecimalInteger);
      case '-':
        if (next_is(at + 1, '-')) {
          skip_to_line_end(at);
          return of(RawKind::LineComment);
        }
        return two_char(at, {{'=', TokenKind::MinusEq}, {'>', TokenKind::Arrow}}, TokenKind::Minus);
      case '(':
        if (next_is(at + 1, '*')) return scan_block_comment(at);
        ++at;
        return punct(TokenKind::LParen);
      case '/':
        if (next_is(at + 1, '/')) {
          skip_to_line_end(at);
          return error(RawLexError::CStyleLineComment);
        }
        if (next_is(at + 1, '*')) {
          const std::size_t close = text_.find("*/", at + 2);
          at = close == std::string_view::npos ? text_.size() : close + 2;
          return error(RawLexError::CStyleBlockComment);
        }
        return two_char(at, {{'=', TokenKind::SlashEq}}, TokenKind::Slash);
      case ')': ++at; return punct(TokenKind::RParen);
      case '[': ++at; return punct(TokenKind::LBracket);
      case ']': ++at; return punct(TokenKind::RBracket);
      case '{': ++at; return punct(TokenKind::LBrace);
      case '}': ++at; return punct(TokenKind::RBrace);
      case ',': ++at; return punct(TokenKind::Comma);
      case ';': ++at; return punct(TokenKind::Semicolon);
      case '@': ++at; return punct(TokenKind::At);
      case '^': ++at; return punct(TokenKind::Caret);
      case '~': ++at; return punct(TokenKind::Tilde);
      case ':': return two_char(at, {{':', TokenKind::ColonColon}}, TokenKind::Colon);
      case '.': return two_char(at, {{'.', TokenKind::DotDot}}, TokenKind::Dot);
      case '+': return two_char(at, {{'=', TokenKind::PlusEq}, {'+', TokenKind::PlusPlus}}, TokenKind::Plus);
      case '*': return two_char(at, {{'=', TokenKind::StarEq}}, TokenKind::Star);
      case '%': return two_char(at, {{'=', TokenKind::PercentEq}}, TokenKind::Percent);
      case '=': return two_char(at, {{'=', TokenKind::EqEq}, {'>', TokenKind::FatArrow}}, TokenKind::Eq);
      case '!': return two_char(at, {{'=', TokenKind::NotEq}}, TokenKind::Bang);
      case '<': return two_char(at, {{'=', TokenKind::LtEq}, {'<', TokenKind::ShiftLeft}}, TokenKind::Lt);
      case '>': return two_char(at, {{'=', TokenKind::GtEq}, {'>', TokenKind::ShiftRight}}, TokenKind::Gt);
      case '&': return two_char(at, {{'&', TokenKind::AmpAmp}}, TokenKind::Amp);
      case '|': return two_char(at, {{'|', TokenKind::PipePipe}}, TokenKind::Pipe);
      default: break;
    }
    if (has(byte(at), kIdentStart)) {
      ++at;
      while (at < text_.size() && has(byte(at), kIdentContinue)) ++at;
      return of(RawKind::Identifier);
    }
    // Anything else is one unexpected character: a whole UTF-8 sequence, or a lone byte
    // when the bytes here are not well-formed UTF-8.
    const std::size_t length = utf8_sequence_length(text_, at);
    at += length == 0 ? 1 : length;
    return error(RawLexError::UnexpectedCharacter);
  }

  struct Follower {
    char second;
    TokenKind kind;
  };

  // A one- or two-character punctuation: the longest of `followers` that matches, else `single`.
  RawToken two_char(std::size_t& at, std::initializer_list<Follower> followers, TokenKind single) {
    for (const Follower& follower : followers) {
      if (next_is(at + 1, follower.second)) {
        at += 2;
        return punct(follower.kind);
      }
    }
    ++at;
    return punct(single);
  }

  // Line comments stop before a line feed or a carriage return, so the break stays a token.
  void skip_to_line_end(std::size_t& at) {
    at += 2;
    if (at >= text_.size()) return;
    const char* begin = text_.data() + at;
    const std::size_t rest = text_.size() - at;
    const auto* line_feed = static_cast<const char*>(std::memchr(begin, '\n', rest));
    const std::size_t limit = line_feed != nullptr ? static_cast<std::size_t>(line_feed - begin) : rest;
    const auto* carriage_return = static_cast<const char*>(std::memchr(begin, '\r', limit));
    at += carriage_return != nullptr ? static_cast<std::size_t>(carriage_return - begin) : limit;
  }

  // `at` is on the opening quote. Stops before a line break, after the closing quote, or
  // before a backslash that nothing may follow (end of text or a line feed).
  RawToken scan_string(std::size_t& at) {
    const std::size_t size = text_.size();
    ++at;
    while (at < size) {
      const unsigned char c = byte(at);
      if (has(c, kStringPlain)) {
        ++at;
        continue;
      }
      if (c == '"') {
        ++at;
        return of(RawKind::String);
      }
      if (c == '\\') {
        if (at + 1 >= size || text_[at + 1] == '\n') break;
        // The escaped byte may open a multi-byte character; its continuation bytes are
        // plain string bytes, so skipping only the first keeps the same boundaries.
        at += 2;
        continue;
      }
      break;  // a line feed or carriage return
    }
    return error(RawLexError::UnterminatedString);
  }

  // `at` is on the `(` of `(*`. Nested openings each need their own `*)`.
  RawToken scan_block_comment(std::size_t& at) {
    const std::size_t size = text_.size();
    std::size_t depth = 1;
    at += 2;
    while (at < size) {
      const char c = text_[at];
      if (c != '(' && c != '*') {
        ++at;
        continue;
      }
      if (c == '(' && next_is(at + 1, '*')) {
        ++depth;
        at += 2;
      } else if (c == '*' && next_is(at + 1, ')')) {
        at += 2;
        if (--depth == 0) return of(RawKind::BlockComment);
      } else {
        ++at;
      }
    }
    return error(RawLexError::UnterminatedBlockComment);
  }

  std::string_view text_;
};

}  // namespace

std::vector<RawToken> raw_tokens(std::string_view text) { return RawScanner(text).run(); }

}  // namespace zerlinth::lexer
