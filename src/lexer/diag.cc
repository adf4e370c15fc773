/*
 * Builds the lexer's error diagnostics. Each builder joins its own fixed code to a message and the
 * caller's span, some adding a help line with the remedy; two also put text from the caller into
 * the message. They keep no state.
 */
#include "lexer/diag.h"

#include <string>

#include "support/fill.h"

namespace zerlinth::lexer::diag {

Diagnostic unexpected_character(Span at, std::string_view character) {
  return Diagnostic::error(DiagCode{1}, fill("unexpected character: {}", {character}), at);
}

Diagnostic unterminated_string(Span at) {
  return Diagnostic::error(DiagCode{2}, "unterminated string literal", at)
      .with_help("close the string with `\"` on the same line");
}

Diagnostic c_style_line_comment(Span at) {
  return Diagnostic::error(DiagCode{3},
                           "C-style single-line comments are reserved; use `--` for line comments in Zerlinth", at)
      .with_help("replace `//` with `--`");
}

Diagnostic c_style_block_comment(Span at) {
  return Diagnostic::error(DiagCode{4}, "C-style multi-line comments are reserved; use `(* ... *)` in Zerlinth", at)
      .with_help("replace `/* ... */` with `(* ... *)`");
}

// The first value `parse_integer` refuses is 2^128; 2^128 - 1 still fits.
Diagnostic integer_overflow(Span at) { return Diagnostic::error(DiagCode{5}, "integer literal overflows u128", at); }

// Underscores are not counted by `parse_hex`: `0xa_b` has two digits and passes, `0xabc` has three
// and does not.
Diagnostic odd_hex_digit_count(Span at) {
  return Diagnostic::error(DiagCode{6}, "hex literal must have an even digit count", at);
}

// `0x_` counts as empty too.
Diagnostic empty_hex_literal(Span at) {
  return Diagnostic::error(DiagCode{7}, "empty hex literal", at)
      .with_help("hex literals need at least two digits, e.g. `0x00`");
}

Diagnostic bare_carriage_return(Span at) {
  return Diagnostic::error(DiagCode{8}, "bare CR not permitted; use LF or CR LF", at);
}

// Comments nest, so `(* a (* b *)` still lacks one `*)`.
Diagnostic unterminated_block_comment(Span at) {
  return Diagnostic::error(DiagCode{9}, "unterminated `(* ... *)` comment", at);
}

Diagnostic invalid_escape(Span at, std::string_view escape) {
  return Diagnostic::error(DiagCode{10}, fill("invalid escape sequence in string literal: `{}`", {escape}), at)
      .with_help(R"(supported escapes are \", \\, \n, \t, and \u{XXXX})");
}

}  // namespace zerlinth::lexer::diag
