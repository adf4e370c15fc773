/*
 * Turns tokens and parse failures into the wording the user sees. One part maps a token to a short
 * phrase; the rest are builders that put a span, a numeric code and a message into an error
 * `Diagnostic` and return it, leaving reporting to the caller. The more specific builders delegate
 * to `expected`, `unexpected_token` or `unexpected_eof`, so they share the code and the opening
 * words of the one they call. No state is kept between calls, so they can be used in any order.
 */
#include "parser/diag.h"

#include "support/fill.h"

namespace zerlinth::parser::diag {

namespace {

using lexer::TokenKind;

// The spelling of a punctuation kind; empty for every other kind.
std::string_view punctuation_spelling(TokenKind kind) {
  // The views point at string literals, so they stay valid after the return. Because of the
  // `default`, a new punctuation kind without a case here compiles and then shows up in `describe`
  // as an empty pair of backticks.
  switch (kind) {
    case TokenKind::LParen: return "(";
    case TokenKind::RParen: return ")";
    case TokenKind::LBracket: return "[";
    case TokenKind::RBracket: return "]";
    case TokenKind::LBrace: return "{";
    case TokenKind::RBrace: return "}";
    case TokenKind::Comma: return ",";
    case TokenKind::Semicolon: return ";";
    case TokenKind::Colon: return ":";
    case TokenKind::ColonColon: return "::";
    case TokenKind::Dot: return ".";
    case TokenKind::DotDot: return "..";
    case TokenKind::Arrow: return "->";
    case TokenKind::FatArrow: return "=>";
    case TokenKind::At: return "@";
    case TokenKind::Underscore: return "_";
    case TokenKind::Plus: return "+";
    case TokenKind::Minus: return "-";
    case TokenKind::Star: return "*";
    case TokenKind::Slash: return "/";
    case TokenKind::Percent: return "%";
    case TokenKind::PlusEq: return "+=";
    case TokenKind::MinusEq: return "-=";
    case TokenKind::StarEq: return "*=";
    case TokenKind::SlashEq: return "/=";
    case TokenKind::PercentEq: return "%=";
    case TokenKind::Eq: return "=";
    case TokenKind::EqEq: return "==";
    case TokenKind::NotEq: return "!=";
    case TokenKind::Lt: return "<";
    case TokenKind::LtEq: return "<=";
    case TokenKind::Gt: return ">";
    case TokenKind::GtEq: return ">=";
    case TokenKind::AmpAmp: return "&&";
    case TokenKind::PipePipe: return "||";
    case TokenKind::Bang: return "!";
    case TokenKind::Amp: return "&";
    case TokenKind::Pipe: return "|";
    case TokenKind::Caret: return "^";
    case TokenKind::Tilde: return "~";
    case TokenKind::ShiftLeft: return "<<";
    case TokenKind::ShiftRight: return ">>";
    case TokenKind::PlusPlus: return "++";
    default: return {};
  }
}

std::string backticked(std::string_view text) {
  std::string out = "`";
  out += text;
  out += '`';
  return out;
}

}  // namespace

// The result is a ready-made phrase that fits the `got` parameter of `expected`: an identifier
// `foo` gives "identifier `foo`", a comma gives "`,`". Literals are named by category, without
// their value, except for the two booleans.
std::string describe(const lexer::Token& token) {
  switch (token.kind) {
    case TokenKind::Integer: return "an integer literal";
    case TokenKind::HexBytes: return "a hex literal";
    case TokenKind::Text: return "a text literal";
    case TokenKind::Duration: return "a duration literal";
    case TokenKind::True: return "`true`";
    case TokenKind::False: return "`false`";
    case TokenKind::Ident: return fill("identifier `{}`", {token.string_value()});
    case TokenKind::Newline: return "newline";
    case TokenKind::Eof: return "end of file";
    case TokenKind::Error: return "<error token>";
    default: break;
  }
  // A keyword is named as it is written, like punctuation.
  if (lexer::is_keyword(token.kind)) return backticked(lexer::keyword_text(token.kind));
  // Reached when the kind has no case above and is not a keyword, which leaves the punctuation
  // table.
  return backticked(punctuation_spelling(token.kind));
}

// Both texts go into the message unchanged, so the caller supplies any article or backticks, as
// `action_returns` does with "`{`".
Diagnostic expected(Span at, std::string_view what, std::string_view got) {
  return Diagnostic::error(DiagCode{20}, fill("expected {}, got {}", {what, got}), at);
}

// `word` must be bare, since backticks are added here and again in the help. With `what` as "a
// name" and `word` as "view", the message reads "expected a name, got `view`".
Diagnostic reserved_word_as_name(Span at, std::string_view what, std::string_view word) {
  return expected(at, what, backticked(word))
      .with_help(fill("`{}` is a reserved word; choose another name", {word}));
}

// Both halves of the message are fixed, so this fits just one situation: `returns` standing where
// the action's body should open.
Diagnostic action_returns(Span at) {
  return expected(at, "`{`", "`returns`")
      .with_help(
          "actions do not return values (views do): store the result in a field and read it with a "
          "`view`, or `emit` it in an event");
}

Diagnostic unexpected_token(Span at, std::string_view detail) {
  return Diagnostic::error(DiagCode{20}, fill("unexpected token: {}", {detail}), at);
}

// `what` names the number being read. The tree stores version numbers, the two ends of a migration
// and the `n` and `k` of `shares` as 32-bit values, so 4294967295 is the largest that fits.
Diagnostic int_literal_exceeds_u32(Span at, std::string_view what) {
  return unexpected_token(at, fill("integer literal for {} exceeds u32 range", {what}));
}

// An `LValue` can hold a name, a field step or an index step; other expressions, such as a call or
// a slice, have no form there.
Diagnostic not_an_lvalue(Span at) { return unexpected_token(at, "left-hand side of assignment is not an l-value"); }

Diagnostic annotation_not_allowed(Span at) {
  return Diagnostic::error(DiagCode{21},
                           "annotations are only allowed on `action` and `selective_disclosure` declarations", at);
}

Diagnostic unexpected_eof(Span at, std::string_view context) {
  return Diagnostic::error(DiagCode{23}, fill("unexpected end of file while {}", {context}), at);
}

// `what` follows the word "expecting", so "a type" yields "unexpected end of file while expecting
// a type".
Diagnostic unexpected_eof_expecting(Span at, std::string_view what) {
  return unexpected_eof(at, fill("expecting {}", {what}));
}

Diagnostic malformed_field(Span at, std::string_view detail) {
  return Diagnostic::error(DiagCode{24}, fill("malformed field declaration: {}", {detail}), at);
}

Diagnostic expected_type_after_colon(Span at) {
  return Diagnostic::error(DiagCode{26}, "expected a type after `:`", at);
}

Diagnostic expected_construct_keyword(Span at, std::string_view got) {
  return Diagnostic::error(DiagCode{28},
                           fill("expected a top-level construct keyword (record, token, ...), got {}", {got}), at);
}

Diagnostic malformed_shares(Span at, std::string_view detail) {
  return Diagnostic::error(DiagCode{29}, fill("malformed `shares(...)` type: {}", {detail}), at);
}

// `got` is inserted as it stands, so it should already be a phrase like those from `describe`.
Diagnostic expected_terminator(Span at, std::string_view got) {
  return Diagnostic::error(DiagCode{30}, fill("expected statement terminator (newline, `;`, or `}`), got {}", {got}),
                           at);
}

Diagnostic nesting_too_deep(Span at) {
  return Diagnostic::error(DiagCode{31}, "expression or block nesting exceeds the maximum supported depth", at)
      .with_help("split this into smaller named sub-expressions or statements");
}

// Types have their own code, separate from expression and block nesting, because the remedy in the
// help differs.
Diagnostic type_nesting_too_deep(Span at) {
  return Diagnostic::error(DiagCode{32}, "type nesting exceeds the maximum supported depth", at)
      .with_help("introduce a named type alias for the inner type to reduce nesting");
}

}  // namespace zerlinth::parser::diag
