#include "lexer/transform.h"

namespace zerlinth::lexer {

std::pair<std::vector<Token>, std::vector<diag::Diagnostic>> tokenize(std::string_view text, diag::SourceId source) {
  // Placeholder until the raw step lands: only the final Eof.
  const auto end = static_cast<std::uint32_t>(text.size());
  std::vector<Token> tokens;
  tokens.push_back(Token::plain(TokenKind::Eof, diag::Span{source, end, end}));
  return {std::move(tokens), {}};
}

}  // namespace zerlinth::lexer
