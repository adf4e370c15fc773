#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "support/utf8.h"

namespace zerlinth::lexer {

// A lexical form the raw step recognises but that is not valid Zerlinth; the transform
// turns each into one diagnostic.
enum class RawLexError : std::uint8_t {
  BareCarriageReturn,        // a carriage return not followed by a line feed
  UnterminatedString,        // a string cut off by a line break or the end of the text
  UnterminatedBlockComment,  // `(*` whose nesting never closes; covers the rest of the text
  CStyleLineComment,         // `//` up to the line break
  CStyleBlockComment,        // `/*` up to the first `*/` or the end of the text
  UnexpectedCharacter,       // one character (all its UTF-8 bytes) or one invalid byte
};

// The shape of one raw token.
enum class RawKind : std::uint8_t {
  LineBreak,       // a line feed, or a carriage return plus line feed
  Identifier,      // keywords included: they are resolved later
  DecimalInteger,  // digits and underscores
  HexLiteral,      // `0x`, then hex digits and underscores
  String,          // a terminated string literal, quotes included
  LineComment,     // `--` up to the line break
  BlockComment,    // a closed, possibly nested, `(* ... *)`
  Punctuation,     // `punctuation` says which
  Error,           // `error` says which
};

// One raw token and its byte range [start, end) in the text.
struct RawToken {
  RawKind kind = RawKind::Error;
  TokenKind punctuation = TokenKind::Error;  // meaningful for Punctuation only
  RawLexError error = RawLexError::UnexpectedCharacter;  // meaningful for Error only
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Cuts the whole text into raw tokens by longest match, skipping spaces and tabs between
// them; comments are kept. Every byte outside the skipped blanks belongs to exactly one raw
// token, so any input, valid UTF-8 or not, is covered without failure.
std::vector<RawToken> raw_tokens(std::string_view text);

// The length of the well-formed UTF-8 sequence at a byte, or 0 (support/utf8.h).
using zerlinth::utf8_sequence_length;

}  // namespace zerlinth::lexer
