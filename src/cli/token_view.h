#pragma once

#include <string>
#include <vector>

#include "support/source_index.h"
#include "lexer/token.h"

namespace zerlinth::cli {

// The tokens one a line: "line:column", the kind, the covered source text in backquotes
// and, for literals, the decoded value after "=". Lines and columns start at 1 and count
// characters; control characters and malformed bytes are escaped.
std::string render_tokens(const std::vector<lexer::Token>& tokens, const SourceIndex& index);

}  // namespace zerlinth::cli
