/*
 * Turns tokens into statement and block nodes by recursive descent, with std::nullopt meaning that
 * a piece failed. parse_block enters parse_block_body, whose loop calls parse_stmt; that picks a
 * parser from the current token, and statements with bodies come back to parse_block. A failure
 * passes up to the nearest block loop, which recovers at line level, so one bad line does not cost
 * the whole block. The methods share the token cursor, the bracket depth and the span of the last
 * token read, so tokens must be consumed in grammar order.
 */
#include "parser/diag.h"
#include "parser/parser_state.h"
#include "support/overloaded.h"

namespace zerlinth::parser {

namespace {

// Plain `=` maps to Set beside the compound operators, so parse_expr_or_assign can treat them
// alike. An empty result means that the token does not start an assignment.
std::optional<AssignOp> assign_op(TokenKind kind) {
  switch (kind) {
    case TokenKind::Eq: return AssignOp::Set;
    case TokenKind::PlusEq: return AssignOp::Add;
    case TokenKind::MinusEq: return AssignOp::Sub;
    case TokenKind::StarEq: return AssignOp::Mul;
    case TokenKind::SlashEq: return AssignOp::Div;
    case TokenKind::PercentEq: return AssignOp::Mod;
    default: return std::nullopt;
  }
}

// One step of an assignment target, outermost first.
struct LValueStep {
  // Exactly one of the two pointers is set. They borrow nodes of the expression being converted,
  // so a step is usable only while that expression stays in place.
  Ident* field = nullptr;  // a `.field` step
  Expr* index = nullptr;   // an `[index]` step
};

}  // namespace

// Rebuilds a parsed expression as an assignment target. For `a.b[i]` the walk collects `[i]`, then
// `.b`, and stops at `a`; the rebuild wraps `a` as `a.b`, then as `a.b[i]`. On success the parts
// have been moved out of `expr`; on std::nullopt it is unchanged.
std::optional<LValue> expr_to_lvalue(Expr& expr) {
  // Walk down the object chain without recursion, then build the target from its root.
  // Nothing is moved until the whole chain is known to be a target.
  std::vector<LValueStep> steps;
  Expr* at = &expr;
  // Parentheses are peeled at each link of the chain, so `(a.b)[i]` gives the same target as
  // `a.b[i]`.
  for (;;) {
    while (auto* paren = std::get_if<ParenExpr>(&at->node)) at = &*paren->inner;
    if (auto* field = std::get_if<FieldExpr>(&at->node)) {
      steps.push_back({&*field->field, nullptr});
      at = &*field->object;
    } else if (auto* index = std::get_if<IndexExpr>(&at->node)) {
      steps.push_back({nullptr, &*index->index});
      at = &*index->object;
    } else {
      break;
    }
  }
  // Whatever stopped the walk has to be a bare identifier. With `(a + b).c` the walk ends at the
  // sum, so the expression is refused.
  auto* root = std::get_if<Ident>(&at->node);
  if (root == nullptr) return std::nullopt;
  LValue target(std::move(*root));
  // The steps were stored outermost first, so they are applied backwards to wrap the root from the
  // inside out.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (step->field != nullptr) {
      target = LValue(FieldLValue{Box<LValue>(std::move(target)), std::move(*step->field)});
    } else {
      target = LValue(IndexLValue{Box<LValue>(std::move(target)), std::move(*step->index)});
    }
  }
  return target;
}

std::optional<Block> Parser::parse_block() {
  return guarded([this] { return parse_block_body(); });
}

// Fails only when a brace is missing. A statement that fails is left out and the block is still
// returned, so a present block does not prove that its source had no errors.
std::optional<Block> Parser::parse_block_body() {
  if (!expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  Block block;
  skip_newlines();
  while (!at_close_brace_or_end()) {
    // Saved before the attempt because a failed statement may stop anywhere, even inside an open
    // bracket. recover_line needs the position to ensure progress and the depth to forget such
    // brackets.
    const std::size_t start_pos = pos_;
    const std::uint32_t depth = bracket_depth_;
    if (auto stmt = parse_stmt()) {
      block.push_back(std::move(*stmt));
    } else {
      recover_line(start_pos, depth);
    }
    // Statements that end in `}` do not consume a terminator, so the line breaks after them are
    // still here.
    skip_newlines();
  }
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  return block;
}

// The keyword is looked at but not consumed, because the chosen parser expects it again. Tokens
// without a case are tried as an expression or an assignment.
std::optional<Stmt> Parser::parse_stmt() {
  const Token* token = current();
  if (token == nullptr) {
    report(diag::unexpected_eof(current_span(), "parsing a statement"));
    return std::nullopt;
  }
  switch (token->kind) {
    case TokenKind::KwLet: return parse_let();
    case TokenKind::KwReturn: return parse_return();
    case TokenKind::KwFor: return parse_for();
    // The `if` node keeps just the span of this keyword, while the other statements join their
    // start with the last token read.
    case TokenKind::KwIf: return parse_if_stmt(token->span);
    case TokenKind::KwEncryptedWhen: return parse_encrypted_when();
    case TokenKind::KwTryAction: return parse_try_action();
    case TokenKind::KwRevertWith: return parse_revert_with();
    case TokenKind::KwEmit: return parse_emit();
    case TokenKind::KwTransfer: return parse_transfer();
    case TokenKind::KwAppend: return parse_append();
    case TokenKind::KwDiscard:
    case TokenKind::KwDelete: return parse_discard_or_delete();
    case TokenKind::KwMatch: return parse_match_stmt();
    default: return parse_expr_or_assign();
  }
}

std::optional<Stmt> Parser::parse_let() {
  const Span start = current_span();
  if (!expect(TokenKind::KwLet, "`let`")) return std::nullopt;
  auto name = expect_ident("identifier after `let`");
  if (!name) return std::nullopt;
  std::optional<Type> ty;
  if (eat(TokenKind::Colon)) {
    ty = parse_type();
    if (!ty) return std::nullopt;
  }
  if (!expect(TokenKind::Eq, "`=`")) return std::nullopt;
  auto value = parse_expr();
  if (!value) return std::nullopt;
  // The span is taken before the terminator is consumed, so that it ends at the value and not at
  // the `;` or line break.
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return Stmt{LetStmt{std::move(*name), std::move(ty), std::move(*value), span}};
}

std::optional<Stmt> Parser::parse_return() {
  const Span start = current_span();
  if (!expect(TokenKind::KwReturn, "`return`")) return std::nullopt;
  std::optional<Expr> value;
  const Token* token = current();
  // These tokens mean a bare `return`. At bracket depth 0 a line break counts too, so an
  // expression on the next line is a statement of its own.
  if (token != nullptr && token->kind != TokenKind::RBrace && token->kind != TokenKind::Semicolon &&
      token->kind != TokenKind::Newline && token->kind != TokenKind::Eof) {
    value = parse_expr();
    if (!value) return std::nullopt;
  }
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return Stmt{ReturnStmt{std::move(value), span}};
}

std::optional<Stmt> Parser::parse_for() {
  const Span start = current_span();
  if (!expect(TokenKind::KwFor, "`for`") || !expect(TokenKind::KwEach, "`each`")) return std::nullopt;
  // Naming `in` as the follower stops expect_ident from taking it as the variable: `for each in
  // xs` is reported as a missing name.
  auto var = expect_ident("loop variable name", TokenKind::KwIn);
  if (!var || !expect(TokenKind::KwIn, "`in`")) return std::nullopt;
  auto iterable = parse_expr();
  if (!iterable) return std::nullopt;
  auto body = parse_block();
  if (!body) return std::nullopt;
  return Stmt{ForStmt{std::move(*var), std::move(*iterable), std::move(*body), start.join(last_span())}};
}

std::optional<Stmt> Parser::parse_if_stmt(Span if_span) {
  if (!expect(TokenKind::KwIf, "`if`")) return std::nullopt;
  auto cond = parse_expr();
  if (!cond) return std::nullopt;
  auto then_branch = parse_block();
  if (!then_branch) return std::nullopt;
  IfStmt stmt{std::move(*cond), std::move(*then_branch), {}, std::nullopt, if_span};
  // At bracket depth 0 a line break before `else` ends the statement.
  while (eat(TokenKind::KwElse)) {
    // An `else if` is appended to one flat list instead of nesting, so a long chain adds no depth.
    if (eat(TokenKind::KwIf)) {
      auto else_if_cond = parse_expr();
      if (!else_if_cond) return std::nullopt;
      auto else_if_block = parse_block();
      if (!else_if_block) return std::nullopt;
      stmt.else_ifs.emplace_back(std::move(*else_if_cond), std::move(*else_if_block));
    } else {
      stmt.else_block = parse_block();
      if (!stmt.else_block) return std::nullopt;
      // A plain `else` closes the chain; a further `else` is not part of this statement.
      break;
    }
  }
  return Stmt{std::move(stmt)};
}

std::optional<Stmt> Parser::parse_encrypted_when() {
  const Span start = current_span();
  if (!expect(TokenKind::KwEncryptedWhen, "`encrypted_when`")) return std::nullopt;
  auto cond = parse_expr();
  if (!cond) return std::nullopt;
  auto then_branch = parse_block();
  if (!then_branch) return std::nullopt;
  std::optional<Block> otherwise;
  // An absent `otherwise` leaves this empty, which stays distinct from a present but empty block.
  if (eat(TokenKind::KwOtherwise)) {
    otherwise = parse_block();
    if (!otherwise) return std::nullopt;
  }
  return Stmt{EncryptedWhenStmt{std::move(*cond), std::move(*then_branch), std::move(otherwise),
                                start.join(last_span())}};
}

std::optional<Stmt> Parser::parse_try_action() {
  const Span start = current_span();
  if (!expect(TokenKind::KwTryAction, "`try_action`")) return std::nullopt;
  auto body = parse_block();
  if (!body || !expect(TokenKind::KwCatch, "`catch`")) return std::nullopt;
  std::optional<Ident> binding;
  // `_` leaves the binding empty, so the handler gets no name for the error.
  if (!eat(TokenKind::Underscore)) {
    binding = expect_ident("catch binding name or `_`");
    if (!binding) return std::nullopt;
  }
  auto handler = parse_block();
  if (!handler) return std::nullopt;
  return Stmt{TryActionStmt{std::move(*body), std::move(binding), std::move(*handler), start.join(last_span())}};
}

std::optional<Stmt> Parser::parse_revert_with() {
  const Span start = current_span();
  if (!expect(TokenKind::KwRevertWith, "`revert_with`")) return std::nullopt;
  auto error = expect_ident("error name after `revert_with`");
  if (!error) return std::nullopt;
  std::vector<Expr> args;
  // The parentheses may be left out, which gives an empty argument list; parse_emit insists on
  // them.
  if (eat(TokenKind::LParen)) {
    auto list = parse_expr_list_until();
    if (!list || !expect(TokenKind::RParen, "`)`")) return std::nullopt;
    args = std::move(*list);
  }
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return Stmt{RevertWithStmt{std::move(*error), std::move(args), span}};
}

std::optional<Stmt> Parser::parse_emit() {
  const Span start = current_span();
  if (!expect(TokenKind::KwEmit, "`emit`")) return std::nullopt;
  auto event = expect_ident("event name after `emit`");
  if (!event || !expect(TokenKind::LParen, "`(`")) return std::nullopt;
  auto args = parse_expr_list_until();
  if (!args || !expect(TokenKind::RParen, "`)`")) return std::nullopt;
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return Stmt{EmitStmt{std::move(*event), std::move(*args), span}};
}

std::optional<Stmt> Parser::parse_transfer() {
  const Span start = current_span();
  if (!expect(TokenKind::KwTransfer, "`transfer`")) return std::nullopt;
  auto amount = parse_expr();
  if (!amount) return std::nullopt;
  std::optional<Expr> from;
  // `from` has to come before `to`; without it the source stays empty.
  if (eat(TokenKind::KwFrom)) {
    from = parse_expr();
    if (!from) return std::nullopt;
  }
  if (!expect(TokenKind::KwTo, "`to`")) return std::nullopt;
  auto to = parse_expr();
  if (!to) return std::nullopt;
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return Stmt{TransferStmt{std::move(*amount), std::move(from), std::move(*to), span}};
}

std::optional<Stmt> Parser::parse_append() {
  const Span start = current_span();
  if (!expect(TokenKind::KwAppend, "`append`")) return std::nullopt;
  auto collection = expect_ident("collection name after `append`");
  if (!collection || !expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  std::vector<FieldAssignment> fields;
  // Braces do not raise the bracket depth, so line breaks between fields are visible to the cursor
  // and have to be skipped by hand.
  skip_newlines();
  while (!at_close_brace_or_end()) {
    auto name = expect_ident("field name in `append { ... }`");
    if (!name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
    auto value = parse_expr();
    if (!value) return std::nullopt;
    // Read before the name is moved into the field and before the comma is eaten.
    const Span span = name->span.join(last_span());
    fields.push_back(FieldAssignment{std::move(*name), std::move(*value), span});
    // The comma is optional, so fields can be separated by line breaks alone. A field that fails
    // ends the whole `append`, and the enclosing block recovers.
    eat(TokenKind::Comma);
    skip_newlines();
  }
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return Stmt{AppendStmt{std::move(*collection), std::move(fields), span}};
}

std::optional<Stmt> Parser::parse_discard_or_delete() {
  const Span start = current_span();
  // Decided before the keyword is consumed, since the node type is chosen only at the end.
  const bool is_discard = at(TokenKind::KwDiscard);
  if (!expect(is_discard ? TokenKind::KwDiscard : TokenKind::KwDelete, is_discard ? "`discard`" : "`delete`")) {
    return std::nullopt;
  }
  auto target = parse_lvalue();
  if (!target) return std::nullopt;
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  if (is_discard) return Stmt{DiscardStmt{std::move(*target), span}};
  return Stmt{DeleteStmt{std::move(*target), span}};
}

std::optional<Stmt> Parser::parse_match_stmt() {
  const Span start = current_span();
  if (!expect(TokenKind::KwMatch, "`match`")) return std::nullopt;
  auto scrutinee = parse_expr();
  if (!scrutinee || !expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  std::vector<MatchArm> arms;
  skip_newlines();
  while (!at_close_brace_or_end()) {
    const Span arm_start = current_span();
    auto pattern = parse_pattern();
    if (!pattern || !expect(TokenKind::FatArrow, "`=>`")) return std::nullopt;
    std::optional<MatchBody> body;
    // A braced body goes through parse_block, and other bodies are a single boxed statement. The
    // last such statement may sit on the line of the closing `}`, because the terminator check
    // accepts `}` without consuming it.
    if (at(TokenKind::LBrace)) {
      if (auto block = parse_block()) body = MatchBody{std::move(*block)};
    } else {
      // A single-statement arm can itself be a match; counting it as one nesting level
      // keeps a chain of such arms within the limit instead of exhausting the stack.
      if (auto stmt = guarded([this] { return parse_stmt(); })) body = MatchBody{Box<Stmt>(std::move(*stmt))};
    }
    if (!body) return std::nullopt;
    arms.push_back(MatchArm{std::move(*pattern), std::move(*body), arm_start.join(last_span())});
    eat(TokenKind::Comma);
    skip_newlines();
  }
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  return Stmt{MatchStmt{std::move(*scrutinee), std::move(arms), start.join(last_span())}};
}

// An assignment cannot be told from an expression until its operator is seen, so the left side is
// parsed as an expression and converted afterwards.
std::optional<Stmt> Parser::parse_expr_or_assign() {
  const Span start = current_span();
  auto expr = parse_expr();
  if (!expr) return std::nullopt;
  const Token* token = current();
  const std::optional<AssignOp> op = token ? assign_op(token->kind) : std::nullopt;
  if (!op) {
    if (!expect_stmt_terminator()) return std::nullopt;
    // Read first because a braced list is evaluated left to right, and the span would otherwise
    // come from a moved-from expression.
    const Span span = expr->span();
    return Stmt{ExprStmt{std::move(*expr), span}};
  }
  advance();
  // A failed conversion moves nothing, which is why the report below can still ask `expr` for its
  // span.
  auto target = expr_to_lvalue(*expr);
  if (!target) {
    report(diag::not_an_lvalue(expr->span()));
    return std::nullopt;
  }
  auto value = parse_expr();
  if (!value) return std::nullopt;
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return Stmt{AssignStmt{std::move(*target), *op, std::move(*value), span}};
}

// Builds the target directly from tokens, wrapping what it has so far: `a.b[i]` becomes an index
// node around a field node around `a`. It stops without consuming at the first token that is
// neither `.` nor `[`, and it takes no parentheses.
std::optional<LValue> Parser::parse_lvalue() {
  auto name = expect_ident("identifier for l-value");
  if (!name) return std::nullopt;
  LValue target(std::move(*name));
  for (;;) {
    if (eat(TokenKind::Dot)) {
      auto field = expect_ident("field name after `.`");
      if (!field) return std::nullopt;
      target = LValue(FieldLValue{Box<LValue>(std::move(target)), std::move(*field)});
    } else if (eat(TokenKind::LBracket)) {
      auto index = parse_expr();
      if (!index || !expect(TokenKind::RBracket, "`]`")) return std::nullopt;
      target = LValue(IndexLValue{Box<LValue>(std::move(target)), std::move(*index)});
    } else {
      return target;
    }
  }
}

}  // namespace zerlinth::parser
