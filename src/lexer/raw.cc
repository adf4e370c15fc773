#include "lexer/raw.h"

#include "lexer/raw_scanner.h"

namespace zerlinth::lexer {

std::vector<RawToken> raw_tokens(std::string_view text) {
  std::vector<RawToken> tokens;
  // Realistic sources average well over four bytes per raw token.
  tokens.reserve(text.size() / 4 + 16);
  RawScanner scanner(text);
  RawToken token;
  while (scanner.next(token)) tokens.push_back(token);
  return tokens;
}

}  // namespace zerlinth::lexer
