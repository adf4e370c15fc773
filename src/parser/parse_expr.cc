/*
 * Parses expressions by binding power. parse_expr and parse_pattern enter parse_expr_bp_body,
 * which reads one operand and lets parse_operators wrap it in calls, indexes, field accesses,
 * lambdas and binary nodes for as long as the next token binds tightly enough. Recursion into a
 * sub-expression goes through guarded, directly or by way of parse_expr, so that nesting stays
 * limited. A failed step returns nullopt or false, which its callers pass straight up, so no
 * partial tree gets out.
 */
#include <string>

#include "parser/diag.h"
#include "parser/parser_state.h"

namespace zerlinth::parser {

namespace {

// Prefix operands bind tighter than every binary operator.
constexpr std::uint8_t kPrefixPower = 23;

// Asked only about the first token of an operand, which is how `-` can be both kinds: in `a - -b`
// the first one is found by binary_operator and the second here.
std::optional<UnaryOp> prefix_operator(TokenKind kind) {
  switch (kind) {
    case TokenKind::Bang: return UnaryOp::Not;
    case TokenKind::Minus: return UnaryOp::Neg;
    case TokenKind::Tilde: return UnaryOp::BitNot;
    default: return std::nullopt;
  }
}

}  // namespace

// A higher power binds tighter. The powers are odd so that parse_operators can ask for power + 1
// on the right and still stay below the next level. Bitwise operators stand above comparisons,
// unlike in C: `a & b == c` groups as `(a & b) == c`.
std::optional<BinaryOperator> binary_operator(TokenKind kind) {
  switch (kind) {
    case TokenKind::PipePipe: return BinaryOperator{BinaryOp::Or, 3};
    case TokenKind::AmpAmp: return BinaryOperator{BinaryOp::And, 5};
    case TokenKind::EqEq: return BinaryOperator{BinaryOp::Eq, 7};
    case TokenKind::NotEq: return BinaryOperator{BinaryOp::Ne, 7};
    case TokenKind::Lt: return BinaryOperator{BinaryOp::Lt, 9};
    case TokenKind::LtEq: return BinaryOperator{BinaryOp::Le, 9};
    case TokenKind::Gt: return BinaryOperator{BinaryOp::Gt, 9};
    case TokenKind::GtEq: return BinaryOperator{BinaryOp::Ge, 9};
    case TokenKind::KwIn: return BinaryOperator{BinaryOp::In, 9};
    case TokenKind::Pipe: return BinaryOperator{BinaryOp::BitOr, 11};
    case TokenKind::Caret: return BinaryOperator{BinaryOp::BitXor, 13};
    case TokenKind::Amp: return BinaryOperator{BinaryOp::BitAnd, 15};
    case TokenKind::ShiftLeft: return BinaryOperator{BinaryOp::Shl, 17};
    case TokenKind::ShiftRight: return BinaryOperator{BinaryOp::Shr, 17};
    case TokenKind::Plus: return BinaryOperator{BinaryOp::Add, 19};
    case TokenKind::Minus: return BinaryOperator{BinaryOp::Sub, 19};
    case TokenKind::PlusPlus: return BinaryOperator{BinaryOp::Concat, 19};
    case TokenKind::Star: return BinaryOperator{BinaryOp::Mul, 21};
    case TokenKind::Slash: return BinaryOperator{BinaryOp::Div, 21};
    case TokenKind::Percent: return BinaryOperator{BinaryOp::Mod, 21};
    default: return std::nullopt;
  }
}

// Power 0 accepts every binary operator, so the expression runs until a token that cannot continue
// it.
std::optional<Expr> Parser::parse_expr() {
  return guarded([this] { return parse_expr_bp_body(0); });
}

std::optional<Expr> Parser::parse_pattern() {
  // The arm needs `=>` right after its pattern, so `name =>` there is never a lambda; read
  // as one, every pattern that is a plain name would fail.
  return guarded([this] { return parse_expr_bp_body(0, false); });
}

// Takes binary operators whose power is at least `min_power` and leaves the first weaker one for
// the caller.
std::optional<Expr> Parser::parse_expr_bp_body(std::uint8_t min_power, bool allow_lambda) {
  const Span start = current_span();
  const Token* first = current();
  const std::optional<UnaryOp> prefix = first != nullptr ? prefix_operator(first->kind) : std::nullopt;
  // The first operand is built in place, the operators wrap it in place, and the one return
  // hands back this same object: the tree is never moved on its way out. Without a token,
  // parse_primary reports the missing expression.
  std::optional<Expr> expr = prefix ? parse_prefix_operand(*prefix, start) : parse_primary();
  if (expr && !parse_operators(*expr, start, min_power, allow_lambda)) expr.reset();
  return expr;
}

// Changes `expr` in place. True means the expression ended normally, with the next token unread;
// false means a step failed, and the caller then discards `expr`.
bool Parser::parse_operators(Expr& expr, Span start, std::uint8_t min_power, bool allow_lambda) {
  // Every node built below starts at the expression's first token; a binary chain grows
  // to the left in this loop, so any length of `a + b + ...` costs no recursion.
  for (;;) {
    const Token* token = current();
    if (token == nullptr) return true;
    switch (token->kind) {
      case TokenKind::FatArrow: {
        // A lambda only at the lowest binding power: as a right operand `=>` ends the operand.
        if (min_power != 0 || !allow_lambda || !std::holds_alternative<Ident>(expr.node)) return true;
        advance();
        // The body starts again at power 0, so it takes all that follows: `x => x + 1` is a lambda
        // over `x + 1`.
        auto body = guarded([this] { return parse_expr_bp_body(0); });
        if (!body) return false;
        Ident param = std::get<Ident>(std::move(expr.node));
        expr.node.emplace<LambdaExpr>(
            LambdaExpr{std::move(param), Box<Expr>(std::move(*body)), start.join(last_span())});
        continue;
      }
      // Postfix forms skip the power test and so bind tighter than any operator, prefix ones
      // included: `-f(x)` negates the call.
      case TokenKind::LParen:
        if (!parse_call_tail(expr, start)) return false;
        continue;
      case TokenKind::LBracket:
        if (!parse_index_tail(expr, start)) return false;
        continue;
      case TokenKind::Dot: {
        advance();
        auto field = expect_ident_or_any_keyword("a field name after `.`");
        if (!field) return false;
        // The temporary is complete, with the old tree moved into its Box, before emplace destroys
        // what `node` held. The same order matters wherever `expr` is wrapped.
        expr.node.emplace<FieldExpr>(
            FieldExpr{Box<Expr>(std::move(expr)), std::move(*field), start.join(last_span())});
        continue;
      }
      default:
        break;
    }
    const auto binary = binary_operator(token->kind);
    if (!binary || binary->power < min_power) return true;
    advance();
    // One above the operator's own power makes equal operators group to the left. In `a - b - c`
    // the right side is read at 20, the second `-` has 19 and ends it, and the loop builds `(a -
    // b) - c`. In `a + b * c` the `*` has 21, so `b * c` becomes the right side.
    const auto rhs_power = static_cast<std::uint8_t>(binary->power + 1);
    auto rhs = guarded([this, rhs_power] { return parse_expr_bp_body(rhs_power); });
    if (!rhs) return false;
    expr.node.emplace<BinaryExpr>(
        BinaryExpr{binary->op, Box<Expr>(std::move(expr)), Box<Expr>(std::move(*rhs)), start.join(last_span())});
  }
}

std::optional<Expr> Parser::parse_prefix_operand(UnaryOp op, Span start) {
  advance();
  // 23 lies above the strongest binary power, 21, so `-a + b` groups as `(-a) + b`. A run such as
  // `!!a` recurses here, one guarded level for each sign.
  auto operand = guarded([this] { return parse_expr_bp_body(kPrefixPower); });
  if (!operand) return std::nullopt;
  return std::optional<Expr>(std::in_place, UnaryExpr{op, Box<Expr>(std::move(*operand)), start.join(last_span())});
}

// `f()` gives an empty argument list; a trailing comma fails, since parse_expr then meets `)`.
// `expr` is not touched until the whole call has been read.
bool Parser::parse_call_tail(Expr& expr, Span start) {
  if (!expect(TokenKind::LParen, "`(`")) return false;
  std::vector<Expr> args;
  if (!at(TokenKind::RParen)) {
    for (;;) {
      auto arg = parse_expr();
      if (!arg) return false;
      args.push_back(std::move(*arg));
      if (!eat(TokenKind::Comma)) break;
    }
  }
  if (!expect(TokenKind::RParen, "`)`")) return false;
  expr.node.emplace<CallExpr>(CallExpr{Box<Expr>(std::move(expr)), std::move(args), start.join(last_span())});
  return true;
}

bool Parser::parse_index_tail(Expr& expr, Span start) {
  if (!expect(TokenKind::LBracket, "`[`")) return false;
  auto index = parse_expr();
  if (!index) return false;
  // `..` is no binary operator, so the first parse_expr stops in front of it. `a[1..3]` becomes a
  // SliceExpr and `a[1]` an IndexExpr; a slice needs both ends.
  if (eat(TokenKind::DotDot)) {
    auto end_index = parse_expr();
    if (!end_index || !expect(TokenKind::RBracket, "`]`")) return false;
    expr.node.emplace<SliceExpr>(SliceExpr{Box<Expr>(std::move(expr)), Box<Expr>(std::move(*index)),
                                           Box<Expr>(std::move(*end_index)), start.join(last_span())});
    return true;
  }
  if (!expect(TokenKind::RBracket, "`]`")) return false;
  expr.node.emplace<IndexExpr>(
      IndexExpr{Box<Expr>(std::move(expr)), Box<Expr>(std::move(*index)), start.join(last_span())});
  return true;
}

// Stops in front of `)`, which the caller must consume. The vector is empty when `)` comes first.
std::optional<std::vector<Expr>> Parser::parse_expr_list_until() {
  std::vector<Expr> exprs;
  if (at(TokenKind::RParen)) return exprs;
  for (;;) {
    auto expr = parse_expr();
    if (!expr) return std::nullopt;
    exprs.push_back(std::move(*expr));
    if (!eat(TokenKind::Comma)) return exprs;
  }
}

// Reads one operand and leaves any operator after it to parse_operators. The span is copied first,
// because the token is consumed while the node is built.
std::optional<Expr> Parser::parse_primary() {
  const Token* token = current();
  if (token == nullptr) {
    report(diag::unexpected_eof(current_span(), "parsing an expression"));
    return std::nullopt;
  }
  const Span span = token->span;
  switch (token->kind) {
    case TokenKind::Integer: {
      const u128 value = token->integer_value();
      advance();
      return std::optional<Expr>(std::in_place, LiteralExpr{IntLiteral{value}, span});
    }
    case TokenKind::HexBytes: return std::optional<Expr>(std::in_place, LiteralExpr{BytesLiteral{take_bytes()}, span});
    case TokenKind::Text: return std::optional<Expr>(std::in_place, LiteralExpr{TextLiteral{take_string()}, span});
    case TokenKind::Duration: {
      const lexer::DurationValue duration = token->duration_value();
      advance();
      return Expr(LiteralExpr{DurationLiteral{duration.amount, duration.unit}, span});
    }
    case TokenKind::True:
    case TokenKind::False: {
      const bool value = token->kind == TokenKind::True;
      advance();
      return Expr(LiteralExpr{BoolLiteral{value}, span});
    }
    case TokenKind::Ident: return std::optional<Expr>(std::in_place, Ident{take_string(), span});
    case TokenKind::KwEncrypted: {
      advance();
      if (!expect(TokenKind::LParen, "`(`")) return std::nullopt;
      auto inner = parse_expr();
      if (!inner || !expect(TokenKind::RParen, "`)`")) return std::nullopt;
      return Expr(EncryptedExpr{Box<Expr>(std::move(*inner)), span.join(last_span())});
    }
    case TokenKind::KwMatch:
      return parse_match_expr();
    case TokenKind::KwIf:
      return parse_if_expr();
    // The parentheses stay in the tree as a ParenExpr. That node is no Ident, so `(x) => y` is not
    // read as a lambda.
    case TokenKind::LParen: {
      advance();
      auto inner = parse_expr();
      if (!inner || !expect(TokenKind::RParen, "`)`")) return std::nullopt;
      return Expr(ParenExpr{Box<Expr>(std::move(*inner))});
    }
    case TokenKind::LBracket:
      return parse_list_expr();
    default:
      break;
  }
  // Yields the bare name as an Ident; parse_operators then sees the `(` and makes the call.
  if (is_type_name_keyword(token->kind)) {
    // Type names double as conversion functions: `address(x)`, `amount(y)`.
    Expr expr(Ident{std::string(lexer::keyword_text(token->kind)), span});
    advance();
    return expr;
  }
  report_expected("an expression");
  return std::nullopt;
}

std::optional<Expr> Parser::parse_list_expr() {
  const Span start = current_span();
  if (!expect(TokenKind::LBracket, "`[`")) return std::nullopt;
  std::vector<Expr> elements;
  if (!at(TokenKind::RBracket)) {
    for (;;) {
      auto element = parse_expr();
      if (!element) return std::nullopt;
      elements.push_back(std::move(*element));
      if (!eat(TokenKind::Comma)) break;
    }
  }
  if (!expect(TokenKind::RBracket, "`]`")) return std::nullopt;
  return Expr(ListExpr{std::move(elements), start.join(last_span())});
}

std::optional<Expr> Parser::parse_match_expr() {
  const Span start = current_span();
  if (!expect(TokenKind::KwMatch, "`match`")) return std::nullopt;
  auto scrutinee = parse_expr();
  if (!scrutinee || !expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  std::vector<MatchExprArm> arms;
  skip_newlines();
  // When the tokens run out parse_pattern fails, and that ends the loop.
  while (!at(TokenKind::RBrace)) {
    const Span arm_start = current_span();
    auto pattern = parse_pattern();
    if (!pattern || !expect(TokenKind::FatArrow, "`=>`")) return std::nullopt;
    auto result = parse_expr();
    if (!result) return std::nullopt;
    arms.push_back(MatchExprArm{std::move(*pattern), std::move(*result), arm_start.join(last_span())});
    // The comma between arms is optional, as line breaks also separate them, and one may follow
    // the last arm.
    eat(TokenKind::Comma);
    skip_newlines();
  }
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  return Expr(MatchExpr{Box<Expr>(std::move(*scrutinee)), std::move(arms), start.join(last_span())});
}

// `else` is required and must open with `{`, so a chain is written as another `if` inside the else
// braces.
std::optional<Expr> Parser::parse_if_expr() {
  const Span start = current_span();
  if (!expect(TokenKind::KwIf, "`if`")) return std::nullopt;
  auto cond = parse_expr();
  if (!cond || !expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  auto then_branch = parse_expr();
  if (!then_branch || !expect(TokenKind::RBrace, "`}`") || !expect(TokenKind::KwElse, "`else`") ||
      !expect(TokenKind::LBrace, "`{`")) {
    return std::nullopt;
  }
  auto else_branch = parse_expr();
  if (!else_branch || !expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  return Expr(IfExpr{Box<Expr>(std::move(*cond)), Box<Expr>(std::move(*then_branch)),
                     Box<Expr>(std::move(*else_branch)), start.join(last_span())});
}

}  // namespace zerlinth::parser
