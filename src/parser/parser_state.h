#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "lexer/token.h"
#include "parser/ast.h"
#include "support/limits.h"

// The parser's state and its grammar, shared by parser.cc (cursor, helpers, file and
// construct), parse_decl.cc, parse_stmt.cc, parse_expr.cc and parse_ty.cc.
namespace zerlinth::parser {

using lexer::Token;
using lexer::TokenKind;
using zerlinth::diag::Diagnostic;
using zerlinth::diag::SourceId;


// A set of token kinds, compared by kind alone (for recovery).
class KindSet {
 public:
  KindSet(std::initializer_list<TokenKind> kinds) {
    for (TokenKind kind : kinds) bits_.set(static_cast<std::size_t>(kind));
  }
  bool contains(TokenKind kind) const { return bits_.test(static_cast<std::size_t>(kind)); }

 private:
  std::bitset<lexer::kTokenKindCount> bits_;
};

// The binding power of a binary operator token and the operator it gives.
struct BinaryOperator {
  BinaryOp op;
  std::uint8_t power;
};

// One parse: the token cursor, the depth counters and the diagnostics found so far. Every
// grammar function returns its node, or nothing after reporting why.
class Parser {
 public:
  Parser(std::vector<Token> tokens, SourceId source);

  // The file grammar; absent when the construct header or body failed.
  std::optional<File> parse_file();
  std::vector<Diagnostic> take_diagnostics() { return std::move(diags_); }

 private:
  // ---- cursor (parser.cc)
  // Index of the current token: at `pos_`, passing over Newline inside brackets.
  std::size_t current_index() const {
    std::size_t index = pos_;
    if (bracket_depth_ > 0) {
      while (index < tokens_.size() && tokens_[index].kind == TokenKind::Newline) ++index;
    }
    return index;
  }
  // The current token, or nullptr once the cursor ran past the last token.
  const Token* current() const {
    const std::size_t index = current_index();
    return index < tokens_.size() ? &tokens_[index] : nullptr;
  }
  // The token `ahead` places after the current one, under the same line-break rule.
  const Token* peek(std::size_t ahead) const;
  const Token* peek_next() const { return peek(1); }
  bool at(TokenKind kind) const {
    const Token* token = current();
    return token != nullptr && token->kind == kind;
  }
  bool past_end() const { return current() == nullptr; }
  // True at `}`, at Eof or past the end: where every braced loop stops.
  bool at_close_brace_or_end() const;
  // The span of the current token; past the end, that of the last token (or 0..0).
  Span current_span() const {
    const Token* token = current();
    return token != nullptr ? token->span : span_past_end();
  }
  Span span_past_end() const;
  // Consumes the current token and keeps `bracket_depth_` in step with `(`/`[` and `)`/`]`.
  // Inline: it runs once per token, and most tokens are no bracket.
  const Token& advance() {
    const std::size_t index = current_index();
    if (index >= tokens_.size()) return advance_past_end();
    return consume(index);
  }
  // Consumes the token at `index`, the current one as `current_index` found it.
  const Token& consume(std::size_t index) {
    pos_ = index + 1;
    const Token& token = tokens_[index];
    if (is_bracket(token.kind)) track_bracket(token.kind);
    last_span_ = token.span;
    return token;
  }
  // `(`, `)`, `[` and `]` are adjacent kinds, so one range test finds them.
  static bool is_bracket(TokenKind kind) { return kind >= TokenKind::LParen && kind <= TokenKind::RBracket; }
  static_assert(static_cast<int>(TokenKind::RParen) == static_cast<int>(TokenKind::LParen) + 1 &&
                static_cast<int>(TokenKind::LBracket) == static_cast<int>(TokenKind::LParen) + 2 &&
                static_cast<int>(TokenKind::RBracket) == static_cast<int>(TokenKind::LParen) + 3);
  // What `advance` gives once the cursor ran past the last token: a token of no kind.
  static const Token& advance_past_end();
  void track_bracket(TokenKind kind);
  // Consumes the current token when it is of `kind`, which must be a kind without payload.
  bool eat(TokenKind kind) {
    if (has_payload(kind) || !at(kind)) return false;
    advance();
    return true;
  }
  static bool has_payload(TokenKind kind) {
    return kind == TokenKind::Integer || kind == TokenKind::HexBytes || kind == TokenKind::Text ||
           kind == TokenKind::Duration || kind == TokenKind::Ident;
  }
  // The span of the last consumed token: the end of the node being built.
  Span last_span() const { return last_span_; }
  // Consumes the current token, which must exist, and hands out the text of its Ident or
  // Text payload (empty for other kinds).
  std::string take_string();
  // As `take_string`, for the bytes of a HexBytes token, moved out: the cursor never returns
  // to a consumed token.
  std::vector<std::uint8_t> take_bytes();

  // ---- helpers (parser.cc)
  void report(Diagnostic diagnostic) { diags_.push_back(std::move(diagnostic)); }
  // E020 "expected {what}, got ..." at the current token, or E023 past the end.
  void report_expected(std::string_view what);
  // Consumes the current token when it is of `kind`; otherwise reports `what` was expected.
  const Token* expect(TokenKind kind, std::string_view what) {
    if (!at(kind)) {
      report_expected(what);
      return nullptr;
    }
    return &advance();
  }
  // An identifier, or a type keyword standing for one. Any other keyword is reported as a
  // reserved word and then read as the name, so that the rest of the declaration is still
  // parsed; `follower`, the keyword that comes after the name here, is not taken for it
  // (`for each in xs` lacks the name rather than naming the loop variable `in`).
  std::optional<Ident> expect_ident(std::string_view what, std::optional<TokenKind> follower = std::nullopt,
                                    std::optional<TokenKind> other_follower = std::nullopt);
  std::optional<Ident> expect_ident_or_any_keyword(std::string_view what);
  // The keyword at the cursor taken as a name after reporting that it is reserved.
  Ident take_reserved_word_as_name(std::string_view what);
  bool expect_contextual_ident(std::string_view word);
  std::optional<std::uint32_t> expect_int_literal(std::string_view what);
  std::optional<std::uint32_t> expect_u32_literal(std::string_view what);
  bool expect_stmt_terminator();
  void skip_newlines();
  void recover_to(const KindSet& kinds);
  // Recovery after a failed declaration or statement that began at `start_pos` with
  // `start_depth` open brackets: brackets it left open are forgotten, the cursor moves to
  // the end of the line or the closing brace and always makes progress.
  void recover_line(std::size_t start_pos, std::uint32_t start_depth);
  bool enter_depth();
  void leave_depth();
  // Runs `parse` one nesting level deeper; fails with E031 at the limit.
  template <class F>
  auto guarded(F&& parse) -> decltype(parse()) {
    if (!enter_depth()) return std::nullopt;
    auto result = parse();
    leave_depth();
    return result;
  }

  // ---- file and construct (parser.cc)
  std::optional<Import> parse_import();
  std::optional<ExternalContractDecl> parse_external_contract();
  std::optional<ExternalFunctionDecl> parse_external_function();
  std::optional<TopLevel> parse_construct();
  std::optional<AnchorClause> parse_anchor_clause();
  std::optional<std::vector<TopLevelDecl>> parse_top_level_body();
  std::optional<std::vector<Annotation>> parse_annotations();
  std::optional<Annotation> parse_annotation();

  // ---- declarations (parse_decl.cc)
  std::optional<TopLevelDecl> parse_decl(Span start, std::vector<Annotation> annotations);
  std::optional<TopLevelDecl> parse_ident_starting_decl(Span start, std::vector<Annotation> annotations);
  std::optional<TopLevelDecl> parse_metadata(Span start);
  std::optional<FieldDecl> finish_field(Span start, std::vector<Annotation> annotations,
                                        std::optional<Visibility> visibility, bool has_field_keyword);
  std::optional<std::vector<ChoiceValue>> parse_choice_values();
  std::vector<Annotation> filter_field_annotations(std::vector<Annotation> annotations);
  void reject_annotations(const std::vector<Annotation>& annotations);
  std::optional<std::vector<FieldDecl>> parse_struct_body();
  std::optional<std::vector<Arg>> parse_arg_list();
  std::optional<Principal> parse_principal();
  bool parse_guards_and_qualifiers(std::vector<Guard>& guards, std::vector<ActionQualifier>& qualifiers);
  std::optional<Expr> parse_braced_expr();
  std::optional<TopLevelDecl> parse_action(Span start, std::vector<Annotation> annotations);
  // `returns T` where an action's guards or body belong: reported (only views return values)
  // and skipped; false when the type after it cannot be read.
  bool skip_action_returns();
  std::optional<TopLevelDecl> parse_view(Span start);
  std::optional<TopLevelDecl> parse_reveal(Span start);
  std::optional<RevealTarget> parse_reveal_target();
  std::optional<TopLevelDecl> parse_event(Span start);
  std::optional<TopLevelDecl> parse_error(Span start);
  std::optional<TopLevelDecl> parse_struct(Span start, TokenKind keyword);
  std::optional<TopLevelDecl> parse_version(Span start);
  std::optional<TopLevelDecl> parse_on_destroy(Span start);
  std::optional<TopLevelDecl> parse_migrate(Span start);
  std::optional<TopLevelDecl> parse_selective_disclosure(Span start);

  // ---- statements (parse_stmt.cc)
  std::optional<Block> parse_block();
  std::optional<Block> parse_block_body();
  std::optional<Stmt> parse_stmt();
  std::optional<Stmt> parse_let();
  std::optional<Stmt> parse_return();
  std::optional<Stmt> parse_for();
  std::optional<Stmt> parse_if_stmt(Span if_span);
  std::optional<Stmt> parse_encrypted_when();
  std::optional<Stmt> parse_try_action();
  std::optional<Stmt> parse_revert_with();
  std::optional<Stmt> parse_emit();
  std::optional<Stmt> parse_transfer();
  std::optional<Stmt> parse_append();
  std::optional<Stmt> parse_discard_or_delete();
  std::optional<Stmt> parse_match_stmt();
  std::optional<Stmt> parse_expr_or_assign();
  std::optional<LValue> parse_lvalue();

  // ---- expressions (parse_expr.cc)
  std::optional<Expr> parse_expr();
  // With `allow_lambda` false an identifier followed by `=>` ends the expression there.
  std::optional<Expr> parse_expr_bp_body(std::uint8_t min_power, bool allow_lambda = true);
  // A match arm's pattern: an expression whose `=>` always belongs to the arm.
  std::optional<Expr> parse_pattern();
  std::optional<Expr> parse_primary();
  // The postfix and binary operators after the operand `expr`, each wrapping it in place;
  // false after reporting why.
  bool parse_operators(Expr& expr, Span start, std::uint8_t min_power, bool allow_lambda);
  // `-x`, `!x`, `~x` from the operator on: the operand binds tighter than any binary operator.
  std::optional<Expr> parse_prefix_operand(UnaryOp op, Span start);
  // The `(args)` or `[index]` after `expr`, which becomes the callee or object of the node
  // that replaces it; false after reporting why.
  bool parse_index_tail(Expr& expr, Span start);
  bool parse_call_tail(Expr& expr, Span start);
  std::optional<std::vector<Expr>> parse_expr_list_until();
  std::optional<Expr> parse_match_expr();
  std::optional<Expr> parse_if_expr();
  std::optional<Expr> parse_list_expr();

  // ---- types (parse_ty.cc)
  std::optional<Type> parse_type();
  std::optional<Type> parse_type_body();
  std::optional<Ordering> parse_ordering();
  std::optional<Type> parse_shares_after_kw(Span start);
  const Token* expect_closing_angle();

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::uint32_t bracket_depth_ = 0;
  std::uint32_t nesting_depth_ = 0;
  std::uint32_t type_depth_ = 0;
  // Set once E031 was reported, until the nesting unwinds completely.
  bool nesting_limit_reported_ = false;
  SourceId source_;
  std::vector<Diagnostic> diags_;
  Span last_span_;
};

// True for the ten scalar type keywords that may stand for an identifier of that spelling.
bool is_type_name_keyword(TokenKind kind);

// The operator and binding power of a binary operator token.
std::optional<BinaryOperator> binary_operator(TokenKind kind);

// `expr` as an assignment target: parentheses removed, Ident, Field and Index kept. The
// target's names and indices are moved out of `expr`, which is left untouched when it is
// not a target.
std::optional<LValue> expr_to_lvalue(Expr& expr);

}  // namespace zerlinth::parser
