/*
 * Drives the parse of a whole token list and supplies the cursor, expectation and recovery helpers
 * that the other parsing methods build on. parse creates a Parser, runs parse_file once and
 * returns its result with the collected diagnostics. parse_file reads imports, then external
 * contracts, then a single construct whose declarations come from parse_top_level_body. A failed
 * piece returns std::nullopt to a loop that restores the bracket depth and skips to a token where
 * parsing can resume. That depth is shared state: while it is above zero, line breaks are hidden
 * from the cursor.
 */
#include "parser/parser.h"

#include <limits>
#include <string>

#include "parser/diag.h"
#include "parser/parser_state.h"

namespace zerlinth::parser {

namespace {

// Relies on the construct keywords standing together in TokenKind, with KwModule first and KwTest
// last.
bool is_construct_keyword(TokenKind kind) { return kind >= TokenKind::KwModule && kind <= TokenKind::KwTest; }

// ConstructKind must list its values from 0 in the same order as the token kinds: the keyword two
// places after KwModule becomes value 2. Call it only after is_construct_keyword has accepted the
// kind.
ConstructKind construct_kind(TokenKind kind) {
  return static_cast<ConstructKind>(static_cast<int>(kind) - static_cast<int>(TokenKind::KwModule));
}

std::optional<Visibility> construct_modifier(TokenKind kind) {
  switch (kind) {
    case TokenKind::KwPublic: return Visibility::Public;
    case TokenKind::KwPrivate: return Visibility::Private;
    case TokenKind::KwEncrypted: return Visibility::Encrypted;
    case TokenKind::KwSealed: return Visibility::Sealed;
    case TokenKind::KwHybrid: return Visibility::Hybrid;
    case TokenKind::KwConfidential: return Visibility::Confidential;
    default: return std::nullopt;
  }
}

// A failed import usually ends at its line break; the construct keywords stop the skip when no
// break comes first.
const KindSet kImportRecovery = {
    TokenKind::Newline,   TokenKind::KwImport,   TokenKind::KwModule,   TokenKind::KwRecord, TokenKind::KwToken,
    TokenKind::KwBallot,  TokenKind::KwCounter,  TokenKind::KwBoard,    TokenKind::KwMarket, TokenKind::KwVault,
    TokenKind::KwRegistry, TokenKind::KwBridge,  TokenKind::KwCeremony, TokenKind::KwNft,    TokenKind::KwTest,
};
// Newline is left out because an external contract spans several lines, and stopping at a line
// break would resume inside its body.
const KindSet kExternalRecovery = {
    TokenKind::KwExternal, TokenKind::KwModule,  TokenKind::KwRecord,   TokenKind::KwToken, TokenKind::KwBallot,
    TokenKind::KwCounter,  TokenKind::KwBoard,   TokenKind::KwMarket,   TokenKind::KwVault, TokenKind::KwRegistry,
    TokenKind::KwBridge,   TokenKind::KwCeremony, TokenKind::KwNft,     TokenKind::KwTest,
};
const KindSet kFunctionRecovery = {TokenKind::KwFunction, TokenKind::RBrace};
const KindSet kLineRecovery = {TokenKind::Newline, TokenKind::RBrace};

}  // namespace

// Keywords that name a simple type and may also serve as identifiers. expect_ident accepts them
// without a diagnostic, so a field can be called `amount`; forms such as `map` or `encrypted` are
// not included.
bool is_type_name_keyword(TokenKind kind) {
  switch (kind) {
    case TokenKind::KwAmount:
    case TokenKind::KwTime:
    case TokenKind::KwDuration:
    case TokenKind::KwHash:
    case TokenKind::KwTextTy:
    case TokenKind::KwAddress:
    case TokenKind::KwChoice:
    case TokenKind::KwPqKey:
    case TokenKind::KwBytes:
    case TokenKind::KwBool:
      return true;
    default:
      return false;
  }
}

// last_span_ starts at the first token so that a span joined before anything is consumed has a
// real position.
Parser::Parser(std::vector<Token> tokens, SourceId source) : tokens_(std::move(tokens)), source_(source) {
  last_span_ = current_span();
}

// ---------------------------------------------------------------------------------------
// Cursor

const Token* Parser::peek(std::size_t ahead) const {
  // Steps count visible tokens. With `a`, a line break and `:` ahead, one step from `a` reaches
  // `:` inside brackets but the line break at depth 0. Running off the list gives nullptr.
  std::size_t index = current_index();
  for (std::size_t step = 0; step < ahead && index < tokens_.size(); ++step) {
    ++index;
    if (bracket_depth_ > 0) {
      while (index < tokens_.size() && tokens_[index].kind == TokenKind::Newline) ++index;
    }
  }
  return index < tokens_.size() ? &tokens_[index] : nullptr;
}

// A null token and an Eof token both count as the end, so loops on this test stop whether or not
// the list closes with Eof.
bool Parser::at_close_brace_or_end() const {
  const Token* token = current();
  return token == nullptr || token->kind == TokenKind::RBrace || token->kind == TokenKind::Eof;
}

// Errors at the end of input point at the last token, or at an empty span at offset 0 when there
// are no tokens.
Span Parser::span_past_end() const {
  if (!tokens_.empty()) return tokens_.back().span;
  return Span{source_, 0, 0};
}

const Token& Parser::advance_past_end() {
  // Static, so the returned reference stays valid after the call.
  static const Token kNone;
  return kNone;
}

// Braces are left out on purpose: line breaks within a block must stay visible, since they end
// statements.
void Parser::track_bracket(TokenKind kind) {
  switch (kind) {
    case TokenKind::LParen:
    case TokenKind::LBracket:
      if (bracket_depth_ < std::numeric_limits<std::uint32_t>::max()) ++bracket_depth_;
      break;
    case TokenKind::RParen:
    case TokenKind::RBracket:
      // The depth is unsigned, so a stray closer at depth 0 has to be ignored or it would wrap to
      // a huge value and hide the line breaks that follow.
      if (bracket_depth_ > 0) --bracket_depth_;
      break;
    default:
      break;
  }
}

// There must be a current token, and callers check its kind first. The text is copied out before
// the token is consumed.
std::string Parser::take_string() {
  const std::size_t index = current_index();
  std::string taken(tokens_[index].string_value());
  consume(index);
  return taken;
}

std::vector<std::uint8_t> Parser::take_bytes() {
  const std::size_t index = current_index();
  std::vector<std::uint8_t> taken = tokens_[index].take_bytes();
  consume(index);
  return taken;
}

// ---------------------------------------------------------------------------------------
// Reporting helpers

void Parser::report_expected(std::string_view what) {
  if (const Token* token = current()) {
    report(diag::expected(token->span, what, diag::describe(*token)));
  } else {
    report(diag::unexpected_eof_expecting(current_span(), what));
  }
}

// Accepts an identifier or a simple type keyword quietly. Another reserved word is reported but
// still returned as the name, so parsing goes on after one error. The followers are keywords that
// may rightly come next; seeing one means that the name is missing, and it is left unconsumed.
std::optional<Ident> Parser::expect_ident(std::string_view what, std::optional<TokenKind> follower,
                                          std::optional<TokenKind> other_follower) {
  const Token* token = current();
  if (token != nullptr && token->kind == TokenKind::Ident) {
    // Copied first because take_string moves the cursor before the second member of the list is
    // evaluated.
    const Span span = token->span;
    return Ident{take_string(), span};
  }
  if (token != nullptr && is_type_name_keyword(token->kind)) {
    Ident ident{std::string(lexer::keyword_text(token->kind)), token->span};
    advance();
    return ident;
  }
  // An empty optional compares unequal to a token kind, so omitted followers exclude nothing.
  if (token != nullptr && lexer::is_keyword(token->kind) && token->kind != follower &&
      token->kind != other_follower) {
    return take_reserved_word_as_name(what);
  }
  report_expected(what);
  return std::nullopt;
}

// Needs a current token that is a keyword, because it is dereferenced without a check.
Ident Parser::take_reserved_word_as_name(std::string_view what) {
  const Token& token = *current();
  const std::string_view word = lexer::keyword_text(token.kind);
  report(diag::reserved_word_as_name(token.span, what, word));
  Ident ident{std::string(word), token.span};
  advance();
  return ident;
}

// External function and parameter names use this, so a declaration such as `function
// transfer(...)` passes without a diagnostic.
std::optional<Ident> Parser::expect_ident_or_any_keyword(std::string_view what) {
  const Token* token = current();
  if (token != nullptr && token->kind == TokenKind::Ident) {
    const Span span = token->span;
    return Ident{take_string(), span};
  }
  if (token != nullptr && lexer::is_keyword(token->kind)) {
    // `nft` and `ciphertext` are the two keywords that cannot stand for a name here.
    if (token->kind == TokenKind::KwNft || token->kind == TokenKind::KwCiphertext) {
      return take_reserved_word_as_name(what);
    }
    Ident ident{std::string(lexer::keyword_text(token->kind)), token->span};
    advance();
    return ident;
  }
  report_expected(what);
  return std::nullopt;
}

// Consumes the word only on a match, so after a failure the cursor still stands on the offending
// token.
bool Parser::expect_contextual_ident(std::string_view word) {
  const Token* token = current();
  if (token != nullptr && token->kind == TokenKind::Ident && token->string_value() == word) {
    advance();
    return true;
  }
  std::string what = "`";
  what += word;
  what += '`';
  report_expected(what);
  return false;
}

std::optional<std::uint32_t> Parser::expect_int_literal(std::string_view what) {
  const Token* token = current();
  if (token == nullptr || token->kind != TokenKind::Integer) {
    report_expected(what);
    return std::nullopt;
  }
  // Compared before the cast: 4294967295 passes, while 4294967296 is reported instead of wrapping
  // to 0.
  if (token->integer_value() > std::numeric_limits<std::uint32_t>::max()) {
    report(diag::int_literal_exceeds_u32(token->span, what));
    return std::nullopt;
  }
  const auto value = static_cast<std::uint32_t>(token->integer_value());
  advance();
  return value;
}

// Same range as expect_int_literal, but an oversized value is reported as a malformed `shares`
// type.
std::optional<std::uint32_t> Parser::expect_u32_literal(std::string_view what) {
  const Token* token = current();
  if (token == nullptr || token->kind != TokenKind::Integer) {
    report_expected(what);
    return std::nullopt;
  }
  if (token->integer_value() > std::numeric_limits<std::uint32_t>::max()) {
    report(diag::malformed_shares(token->span, "value exceeds u32 range"));
    return std::nullopt;
  }
  const auto value = static_cast<std::uint32_t>(token->integer_value());
  advance();
  return value;
}

// `}` and the end of input are accepted but left in place, because the enclosing block still needs
// them. A `;` or line break is consumed together with the blank lines after it. On failure nothing
// is consumed, and the caller's recovery skips the rest.
bool Parser::expect_stmt_terminator() {
  const Token* token = current();
  if (token == nullptr || token->kind == TokenKind::RBrace || token->kind == TokenKind::Eof) return true;
  if (token->kind == TokenKind::Semicolon || token->kind == TokenKind::Newline) {
    advance();
    skip_newlines();
    return true;
  }
  report(diag::expected_terminator(token->span, diag::describe(*token)));
  return false;
}

void Parser::skip_newlines() {
  // Inside brackets the cursor already steps over line breaks, so there is nothing to skip.
  if (bracket_depth_ > 0) return;
  while (pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::Newline) advance();
}

// Stops in front of the matching token and leaves it unread. The position is set directly, so
// brackets passed on the way do not change bracket_depth_. Callers must restore the depth first,
// since a Newline in the set cannot be seen while the depth is above zero.
void Parser::recover_to(const KindSet& kinds) {
  for (;;) {
    const Token* token = current();
    if (token == nullptr || token->kind == TokenKind::Eof || kinds.contains(token->kind)) return;
    pos_ = current_index() + 1;
  }
}

void Parser::recover_line(std::size_t start_pos, std::uint32_t start_depth) {
  // Brackets the failed piece opened will never be closed by it; left open, they would hide
  // every later line break and turn the rest of the file into one long line.
  bracket_depth_ = start_depth;
  recover_to(kLineRecovery);
  if (bracket_depth_ == 0 && at(TokenKind::Newline)) advance();
  // Guards the caller's loop: if nothing has moved, one token is dropped, except at `}` or the
  // end, where that loop stops by itself.
  if (pos_ == start_pos && !at_close_brace_or_end()) advance();
}

// Pair leave_depth only with a call that returned true, since a refused call does not raise the
// counter.
bool Parser::enter_depth() {
  if (nesting_depth_ >= limits::kMaxParseNesting) {
    // Blocks recover line by line, so the lines after the first failure reach the limit
    // again; one report per over-deep declaration is enough.
    if (!nesting_limit_reported_) report(diag::nesting_too_deep(current_span()));
    nesting_limit_reported_ = true;
    return false;
  }
  ++nesting_depth_;
  return true;
}

void Parser::leave_depth() {
  if (nesting_depth_ > 0) --nesting_depth_;
  // Back at the outermost level, the next declaration that nests too deeply gets its own report.
  if (nesting_depth_ == 0) nesting_limit_reported_ = false;
}

// ---------------------------------------------------------------------------------------
// File

std::optional<File> Parser::parse_file() {
  // The order is fixed: an import that follows an external contract is not read as an import. Bad
  // imports and externals are dropped and parsing goes on, but without a construct there is no
  // File.
  File file;
  skip_newlines();
  while (at(TokenKind::KwImport)) {
    const std::uint32_t depth = bracket_depth_;
    if (auto import = parse_import()) {
      file.imports.push_back(std::move(*import));
    } else {
      // Restored before recovery, or an open bracket in the failed import would hide the line
      // break to stop at. The attempt has already consumed `import`, so the loop cannot repeat on
      // the same token.
      bracket_depth_ = depth;
      recover_to(kImportRecovery);
    }
    skip_newlines();
  }
  while (at(TokenKind::KwExternal)) {
    const std::uint32_t depth = bracket_depth_;
    if (auto external = parse_external_contract()) {
      file.externals.push_back(std::move(*external));
    } else {
      bracket_depth_ = depth;
      recover_to(kExternalRecovery);
    }
    skip_newlines();
  }
  auto top_level = parse_construct();
  if (!top_level) return std::nullopt;
  file.top_level = std::move(*top_level);
  skip_newlines();
  // Leftover tokens are reported, but the File is still returned.
  if (const Token* token = current(); token != nullptr && token->kind != TokenKind::Eof) {
    report(diag::expected(token->span, "end of file", diag::describe(*token)));
  }
  return file;
}

// Reads a dotted path with an optional alias: `import a.b as c` gives the segments `a` and `b` and
// the alias `c`.
std::optional<Import> Parser::parse_import() {
  const Span start = current_span();
  if (!expect(TokenKind::KwImport, "`import`")) return std::nullopt;
  Import import;
  auto first = expect_ident("import path segment");
  if (!first) return std::nullopt;
  import.path.push_back(std::move(*first));
  while (at(TokenKind::Dot)) {
    advance();
    auto segment = expect_ident("import path segment after `.`");
    if (!segment) return std::nullopt;
    import.path.push_back(std::move(*segment));
  }
  if (at(TokenKind::KwAs)) {
    advance();
    import.alias = expect_ident("alias after `as`");
    if (!import.alias) return std::nullopt;
  }
  import.span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return import;
}

std::optional<ExternalContractDecl> Parser::parse_external_contract() {
  const Span start = current_span();
  if (!expect(TokenKind::KwExternal, "`external`") || !expect(TokenKind::KwContract, "`contract`")) {
    return std::nullopt;
  }
  auto name = expect_ident("external contract name");
  if (!name || !expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  ExternalContractDecl contract{std::move(*name), {}, {}};
  skip_newlines();
  // The end of input is tested apart from `}` so that an unclosed body gets a message of its own.
  while (!at(TokenKind::RBrace)) {
    if (past_end() || at(TokenKind::Eof)) {
      report(diag::unexpected_eof(current_span(), "parsing external contract body"));
      return std::nullopt;
    }
    const std::size_t start_pos = pos_;
    const std::uint32_t depth = bracket_depth_;
    if (auto function = parse_external_function()) {
      contract.functions.push_back(std::move(*function));
    } else {
      // Only the failed function is lost: recovery stops at the next `function` or at the closing
      // brace.
      bracket_depth_ = depth;
      recover_to(kFunctionRecovery);
      // A stray token that is neither `function` nor `}` must not stop the loop in place.
      if (pos_ == start_pos && !at(TokenKind::RBrace) && !at(TokenKind::Eof) && !past_end()) advance();
    }
    skip_newlines();
  }
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  contract.span = start.join(last_span());
  return contract;
}

// Parameters put the type first and the name is optional, so `f(address to, amount)` has a named
// and an unnamed one. `view` has to come before `returns`.
std::optional<ExternalFunctionDecl> Parser::parse_external_function() {
  const Span start = current_span();
  if (!expect(TokenKind::KwFunction, "`function`")) return std::nullopt;
  auto name = expect_ident_or_any_keyword("function name");
  if (!name || !expect(TokenKind::LParen, "`(`")) return std::nullopt;
  ExternalFunctionDecl function{std::move(*name), {}, false, std::nullopt, {}};
  // Reports as well as tests, so callers simply return when it yields true.
  auto out_of_tokens = [this] {
    if (!past_end() && !at(TokenKind::Eof)) return false;
    report(diag::unexpected_eof(current_span(), "parsing external function params"));
    return true;
  };
  if (!at(TokenKind::RParen)) {
    for (;;) {
      if (out_of_tokens()) return std::nullopt;
      const Span param_start = current_span();
      auto ty = parse_type();
      if (!ty) return std::nullopt;
      std::optional<Ident> param_name;
      if (!at(TokenKind::Comma) && !at(TokenKind::RParen)) {
        if (out_of_tokens()) return std::nullopt;
        param_name = expect_ident_or_any_keyword("parameter name");
        if (!param_name) return std::nullopt;
      }
      function.params.push_back(ExternalParam{std::move(*ty), std::move(param_name), param_start.join(last_span())});
      // A comma promises another parameter, so a trailing comma fails in parse_type.
      if (!eat(TokenKind::Comma)) break;
    }
  }
  if (!expect(TokenKind::RParen, "`)`")) return std::nullopt;
  function.is_view = eat(TokenKind::KwView);
  if (eat(TokenKind::KwReturns)) {
    function.returns = parse_type();
    if (!function.returns) return std::nullopt;
  }
  function.span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return function;
}

// ---------------------------------------------------------------------------------------
// Construct

std::optional<TopLevel> Parser::parse_construct() {
  // Reads an optional modifier, the kind, the name, then `anchored_on` and `upgradeable_by` in
  // that order, then the body. An empty modifier records that none was written.
  TopLevel top;
  const Span start = current_span();
  if (const Token* token = current()) {
    top.modifier = construct_modifier(token->kind);
    if (top.modifier) advance();
  }
  const Token* keyword = current();
  if (keyword == nullptr || !is_construct_keyword(keyword->kind)) {
    report(diag::expected_construct_keyword(current_span(), keyword ? diag::describe(*keyword) : "end of file"));
    return std::nullopt;
  }
  top.kind = construct_kind(keyword->kind);
  advance();
  auto name = expect_ident("construct name");
  if (!name) return std::nullopt;
  top.name = std::move(*name);
  if (at(TokenKind::KwAnchoredOn)) {
    top.anchored_on = parse_anchor_clause();
    if (!top.anchored_on) return std::nullopt;
  }
  if (at(TokenKind::KwUpgradeableBy)) {
    const Span clause_start = current_span();
    advance();
    auto principal = parse_principal();
    if (!principal) return std::nullopt;
    top.upgradeable_by = UpgradeableClause{std::move(*principal), clause_start.join(last_span())};
  }
  auto decls = parse_top_level_body();
  if (!decls) return std::nullopt;
  top.decls = std::move(*decls);
  top.span = start.join(last_span());
  return top;
}

std::optional<AnchorClause> Parser::parse_anchor_clause() {
  const Span start = current_span();
  if (!expect(TokenKind::KwAnchoredOn, "`anchored_on`") || !expect(TokenKind::LBracket, "`[`")) return std::nullopt;
  AnchorClause clause;
  // An empty `[]` is accepted and gives no chains, but a comma must be followed by another text
  // literal.
  if (!at(TokenKind::RBracket)) {
    for (;;) {
      const Token* token = current();
      if (token == nullptr) {
        report(diag::unexpected_eof(current_span(), "parsing `anchored_on [...]`"));
        return std::nullopt;
      }
      if (token->kind != TokenKind::Text) {
        report_expected("a text literal (chain name)");
        return std::nullopt;
      }
      const Span span = token->span;
      clause.chains.push_back(TextLit{take_string(), span});
      if (!eat(TokenKind::Comma)) break;
    }
  }
  if (!expect(TokenKind::RBracket, "`]`")) return std::nullopt;
  clause.span = start.join(last_span());
  return clause;
}

std::optional<std::vector<TopLevelDecl>> Parser::parse_top_level_body() {
  if (!expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  std::vector<TopLevelDecl> decls;
  skip_newlines();
  while (!at_close_brace_or_end()) {
    const std::size_t start_pos = pos_;
    const std::uint32_t depth = bracket_depth_;
    std::optional<TopLevelDecl> decl;
    // Failed annotations leave `decl` empty, so they take the same recovery path as a failed
    // declaration, and what was already parsed is kept.
    if (auto annotations = parse_annotations()) {
      if (past_end()) {
        report(diag::unexpected_eof(current_span(), "parsing a declaration"));
        return std::nullopt;
      }
      // The span is read after the annotations, so it marks the declaration's own first token.
      decl = parse_decl(current_span(), std::move(*annotations));
    }
    if (decl) {
      decls.push_back(std::move(*decl));
    } else {
      recover_line(start_pos, depth);
    }
    skip_newlines();
  }
  if (past_end()) {
    report(diag::unexpected_eof(current_span(), "parsing a declaration"));
    return std::nullopt;
  }
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  // The tree lives as long as the compile; the growth slack of its largest list is waste.
  decls.shrink_to_fit();
  return decls;
}

// An empty vector means that there were no annotations; std::nullopt means that one failed. Line
// breaks are skipped after each, so annotations can stand on the lines above their declaration.
std::optional<std::vector<Annotation>> Parser::parse_annotations() {
  std::vector<Annotation> annotations;
  while (at(TokenKind::At)) {
    auto annotation = parse_annotation();
    if (!annotation) return std::nullopt;
    annotations.push_back(std::move(*annotation));
    skip_newlines();
  }
  return annotations;
}

std::optional<Annotation> Parser::parse_annotation() {
  const Span start = current_span();
  if (!expect(TokenKind::At, "`@`")) return std::nullopt;
  auto name = expect_ident("annotation name after `@`");
  if (!name) return std::nullopt;
  Annotation annotation{std::move(*name), {}, {}};
  if (at(TokenKind::LParen)) {
    advance();
    if (!at(TokenKind::RParen)) {
      for (;;) {
        // One token of lookahead separates named from positional arguments: in `@x(a: 1, b)` the
        // `a` is followed by a colon and becomes a name, while `b` is parsed as an expression.
        const Token* next = peek_next();
        if (at(TokenKind::Ident) && next != nullptr && next->kind == TokenKind::Colon) {
          auto arg_name = expect_ident("annotation arg name");
          if (!arg_name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
          auto value = parse_expr();
          if (!value) return std::nullopt;
          annotation.args.emplace_back(NamedAnnotationArg{std::move(*arg_name), std::move(*value)});
        } else {
          auto value = parse_expr();
          if (!value) return std::nullopt;
          annotation.args.emplace_back(std::move(*value));
        }
        if (!eat(TokenKind::Comma)) break;
      }
    }
    if (!expect(TokenKind::RParen, "`)`")) return std::nullopt;
  }
  annotation.span = start.join(last_span());
  return annotation;
}

// ---------------------------------------------------------------------------------------

std::pair<std::optional<File>, std::vector<diag::Diagnostic>> parse(std::vector<lexer::Token> tokens,
                                                                     diag::SourceId source) {
  // The diagnostics are taken after parsing has finished. Check them even when a File is returned,
  // since pieces that failed are dropped from it.
  Parser parser(std::move(tokens), source);
  std::optional<File> file = parser.parse_file();
  return {std::move(file), parser.take_diagnostics()};
}

}  // namespace zerlinth::parser
