#pragma once

#include <string_view>

#include "diag/diagnostic.h"

// The lexer's diagnostics, one builder per problem kind; all are errors.
namespace zerlinth::lexer::diag {

using zerlinth::diag::DiagCode;
using zerlinth::diag::Diagnostic;
using zerlinth::diag::SourceId;
using zerlinth::diag::Span;

// E001: a character that starts no token; `character` is shown as it stands.
Diagnostic unexpected_character(Span at, std::string_view character);
// E002: a string cut off by a line break or the end of the text.
Diagnostic unterminated_string(Span at);
// E003: a `//` comment.
Diagnostic c_style_line_comment(Span at);
// E004: a `/* */` comment.
Diagnostic c_style_block_comment(Span at);
// E005: a decimal literal beyond u128, or a duration amount beyond u64.
Diagnostic integer_overflow(Span at);
// E006: a hex literal with an odd number of digits.
Diagnostic odd_hex_digit_count(Span at);
// E007: `0x` with no digits.
Diagnostic empty_hex_literal(Span at);
// E008: a carriage return not followed by a line feed.
Diagnostic bare_carriage_return(Span at);
// E009: a `(*` comment that never closes.
Diagnostic unterminated_block_comment(Span at);
// E010: a bad escape in a string; `escape` is the escape text as shown to the user.
Diagnostic invalid_escape(Span at, std::string_view escape);

}  // namespace zerlinth::lexer::diag
