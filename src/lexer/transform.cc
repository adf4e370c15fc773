#include "lexer/transform.h"

#include <limits>
#include <optional>

#include "lexer/diag.h"
#include "lexer/literals.h"
#include "lexer/raw.h"
#include "support/hex.h"

namespace zerlinth::lexer {

namespace {

// The unit of a word that may follow a number to form a duration.
std::optional<DurationUnit> duration_unit(std::string_view word) {
  struct UnitWord {
    std::string_view singular;
    DurationUnit unit;
  };
  static constexpr UnitWord kUnits[] = {
      {"second", DurationUnit::Seconds}, {"minute", DurationUnit::Minutes}, {"hour", DurationUnit::Hours},
      {"day", DurationUnit::Days},       {"week", DurationUnit::Weeks},
  };
  if (word.empty()) return std::nullopt;
  const std::string_view stem = word.back() == 's' ? word.substr(0, word.size() - 1) : word;
  for (const UnitWord& unit : kUnits) {
    if (stem == unit.singular) return unit.unit;
  }
  return std::nullopt;
}

// How an unexpected character is named in its message: itself when it is a character,
// `\xNN` when it is a byte that is not well-formed UTF-8 (the message must stay valid text).
std::string shown_unexpected(std::string_view character) {
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) >= 0x80) {
    std::string out = "\\x";
    append_hex_byte(out, static_cast<std::uint8_t>(character[0]), /*upper=*/true);
    return out;
  }
  return std::string(character);
}

class Transform {
 public:
  Transform(std::string_view text, diag::SourceId source) : text_(text), source_(source) {}

  // Flattened: the per-token helpers and the vector appends inline into the token loop.
  [[gnu::flatten]] std::pair<std::vector<Token>, std::vector<diag::Diagnostic>> run() && {
    const std::vector<RawToken> raw = raw_tokens(text_);
    tokens_.reserve(raw.size() + 1);
    const RawToken* const raw_end = raw.data() + raw.size();
    for (const RawToken* token = raw.data(); token != raw_end; ++token) {
      const RawToken* next = token + 1 != raw_end ? token + 1 : nullptr;
      if (handle(*token, next)) ++token;  // the next raw token was folded into this one
    }
    const auto end = static_cast<std::uint32_t>(
        text_.size() < std::numeric_limits<std::uint32_t>::max() ? text_.size() : std::numeric_limits<std::uint32_t>::max());
    tokens_.push_back(Token::plain(TokenKind::Eof, span(end, end)));
    return {std::move(tokens_), std::move(diagnostics_)};
  }

 private:
  diag::Span span(std::uint32_t start, std::uint32_t end) const { return diag::Span{source_, start, end}; }
  diag::Span span(const RawToken& token) const { return span(token.start, token.end); }
  std::string_view text_of(const RawToken& token) const {
    return text_.substr(token.start, token.end - token.start);
  }

  // Payload-free tokens are built in place: the stream is long and this is its hot path.
  void append_plain(TokenKind kind, diag::Span at) {
    Token& token = tokens_.emplace_back();
    token.kind = kind;
    token.span = at;
  }

  void append_error(const RawToken& token, diag::Diagnostic diagnostic) {
    diagnostics_.push_back(std::move(diagnostic));
    append_plain(TokenKind::Error, span(token));
  }

  // Handles one raw token; true when it also consumed `next`.
  bool handle(const RawToken& token, const RawToken* next) {
    switch (token.kind) {
      case RawKind::LineComment:
      case RawKind::BlockComment: return false;
      case RawKind::LineBreak:
        if (tokens_.empty() || tokens_.back().kind != TokenKind::Newline) {
          append_plain(TokenKind::Newline, span(token));
        }
        return false;
      case RawKind::Identifier: {
        const std::string_view word = text_of(token);
        const TokenKind kind = resolve_keyword(word);
        if (kind == TokenKind::Ident) {
          tokens_.push_back(Token::ident(word, span(token)));
        } else {
          append_plain(kind, span(token));
        }
        return false;
      }
      case RawKind::Punctuation: append_plain(token.punctuation, span(token)); return false;
      case RawKind::DecimalInteger: return handle_integer(token, next);
      case RawKind::HexLiteral: handle_hex(token); return false;
      case RawKind::String: handle_string(token); return false;
      case RawKind::Error: handle_error(token); return false;
    }
    return false;
  }

  // A number directly followed by a unit word becomes one Duration.
  bool handle_integer(const RawToken& token, const RawToken* next) {
    const std::optional<u128> value = parse_integer(text_of(token));
    if (!value) {
      append_error(token, diag::integer_overflow(span(token)));
      return false;
    }
    const std::optional<DurationUnit> unit =
        next != nullptr && next->kind == RawKind::Identifier ? duration_unit(text_of(*next)) : std::nullopt;
    if (!unit) {
      tokens_.push_back(Token::integer(*value, span(token)));
      return false;
    }
    if (*value > std::numeric_limits<std::uint64_t>::max()) {
      // The unit word stays in the stream as an ordinary identifier.
      append_error(token, diag::integer_overflow(span(token)));
      return false;
    }
    tokens_.push_back(
        Token::duration(DurationValue{static_cast<std::uint64_t>(*value), *unit}, span(token.start, next->end)));
    return true;
  }

  void handle_hex(const RawToken& token) {
    auto decoded = parse_hex(text_of(token));
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&decoded)) {
      tokens_.push_back(Token::hex_bytes(std::move(*bytes), span(token)));
    } else if (std::get<HexProblem>(decoded) == HexProblem::NoDigits) {
      append_error(token, diag::empty_hex_literal(span(token)));
    } else {
      append_error(token, diag::odd_hex_digit_count(span(token)));
    }
  }

  void handle_string(const RawToken& token) {
    auto decoded = parse_text(text_of(token));
    if (auto* text = std::get_if<std::string>(&decoded)) {
      tokens_.push_back(Token::text(std::move(*text), span(token)));
      return;
    }
    const BadEscape& bad = std::get<BadEscape>(decoded);
    // The escape's span may run past a short escape's real end, but never past the literal;
    // it can therefore end inside a multi-byte character.
    const std::uint32_t start = token.start + static_cast<std::uint32_t>(bad.offset);
    const std::uint64_t wanted_end = std::uint64_t{start} + bad.length;
    const std::uint32_t end = wanted_end < token.end ? static_cast<std::uint32_t>(wanted_end) : token.end;
    append_error(token, diag::invalid_escape(span(start, end), bad.text));
  }

  void handle_error(const RawToken& token) {
    const diag::Span at = span(token);
    switch (token.error) {
      case RawLexError::UnterminatedString: append_error(token, diag::unterminated_string(at)); return;
      case RawLexError::CStyleLineComment: append_error(token, diag::c_style_line_comment(at)); return;
      case RawLexError::CStyleBlockComment: append_error(token, diag::c_style_block_comment(at)); return;
      case RawLexError::UnexpectedCharacter:
        append_error(token, diag::unexpected_character(at, shown_unexpected(text_of(token))));
        return;
      // These two leave no token: a bare CR is only a bad line ending, and an open comment
      // has swallowed everything after it.
      case RawLexError::BareCarriageReturn: diagnostics_.push_back(diag::bare_carriage_return(at)); return;
      case RawLexError::UnterminatedBlockComment: diagnostics_.push_back(diag::unterminated_block_comment(at)); return;
    }
  }

  std::string_view text_;
  diag::SourceId source_;
  std::vector<Token> tokens_;
  std::vector<diag::Diagnostic> diagnostics_;
};

}  // namespace

std::pair<std::vector<Token>, std::vector<diag::Diagnostic>> tokenize(std::string_view text, diag::SourceId source) {
  return Transform(text, source).run();
}

}  // namespace zerlinth::lexer
