#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "lexer/token.h"
#include "parser/ast.h"

namespace zerlinth::parser {

// Builds the syntax tree of one source from its tokens. Every problem is a diagnostic and
// the parser recovers to go on; the `File` is absent only when the construct header or the
// construct's braces could not be read. Never throws, and no token sequence can make it
// loop or exhaust the stack.
std::pair<std::optional<File>, std::vector<diag::Diagnostic>> parse(std::vector<lexer::Token> tokens,
                                                                     diag::SourceId source);

}  // namespace zerlinth::parser
