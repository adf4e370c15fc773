#pragma once

#include <string>
#include <string_view>

#include "diag/diagnostic.h"
#include "lexer/token.h"

// The parser's diagnostics, one builder per problem kind; all are errors. The two nesting
// limits, a reserved word written as a name and `returns` on an action carry help.
namespace zerlinth::parser::diag {

using zerlinth::diag::DiagCode;
using zerlinth::diag::Diagnostic;
using zerlinth::diag::SourceId;
using zerlinth::diag::Span;

// The text that names `token` in messages: "identifier `x`", "`{`", "`action`", "newline".
std::string describe(const lexer::Token& token);

// E020 "expected {what}, got {got}".
Diagnostic expected(Span at, std::string_view what, std::string_view got);
// E020 for a keyword written where a name belongs; the help says it is reserved.
Diagnostic reserved_word_as_name(Span at, std::string_view what, std::string_view word);
// E020 for `returns` after an action's parameters; the help says only views return values.
Diagnostic action_returns(Span at);
// E020 "unexpected token: {detail}".
Diagnostic unexpected_token(Span at, std::string_view detail);
// E020 for an integer that `expect_int_literal` needed within u32.
Diagnostic int_literal_exceeds_u32(Span at, std::string_view what);
// E020 for an assignment whose left side is no l-value.
Diagnostic not_an_lvalue(Span at);
// E021: an annotation before a declaration that does not take it.
Diagnostic annotation_not_allowed(Span at);
// E023 "unexpected end of file while {context}".
Diagnostic unexpected_eof(Span at, std::string_view context);
// E023 filled with "expecting {what}".
Diagnostic unexpected_eof_expecting(Span at, std::string_view what);
// E024: a field declaration whose type could not be read.
Diagnostic malformed_field(Span at, std::string_view detail);
// E026: the tokens ran out where a type was needed.
Diagnostic expected_type_after_colon(Span at);
// E028: no construct keyword where the construct header starts.
Diagnostic expected_construct_keyword(Span at, std::string_view got);
// E029: a `shares(...)` count or threshold beyond u32.
Diagnostic malformed_shares(Span at, std::string_view detail);
// E030: a statement or declaration not followed by a line break, `;` or `}`.
Diagnostic expected_terminator(Span at, std::string_view got);
// E031: expression or block nesting at its limit.
Diagnostic nesting_too_deep(Span at);
// E032: type nesting at its limit.
Diagnostic type_nesting_too_deep(Span at);

}  // namespace zerlinth::parser::diag
