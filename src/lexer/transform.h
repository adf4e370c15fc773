#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "lexer/token.h"

namespace zerlinth::lexer {

// Cuts `text` into tokens: comments dropped, literals decoded, `30 days` folded into one
// Duration, keywords resolved and runs of line breaks collapsed into one Newline. Every
// lexical problem is one diagnostic (most also leave an Error token); the list always
// ends with one Eof whose empty span lies at the end of the text. Never throws.
std::pair<std::vector<Token>, std::vector<diag::Diagnostic>> tokenize(std::string_view text, diag::SourceId source);

}  // namespace zerlinth::lexer
