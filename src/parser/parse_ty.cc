/*
 * Parses type syntax into Type nodes. parse_type counts the depth and parse_type_body picks a form
 * from the current token, calling parse_type again for inner types, so nesting stays bounded.
 * Generic forms close through expect_closing_angle, which may rewrite a token in place, so inner
 * types must be closed before outer ones.
 */
#include "parser/diag.h"
#include "parser/parser_state.h"

namespace zerlinth::parser {

// The body returns to a single point, so the counter is restored on failure too. The type itself
// counts as a level: `[[amount]]` uses three, two lists and the `amount`.
std::optional<Type> Parser::parse_type() {
  if (type_depth_ >= limits::kMaxTypeNesting) {
    report(diag::type_nesting_too_deep(current_span()));
    return std::nullopt;
  }
  ++type_depth_;
  auto ty = parse_type_body();
  --type_depth_;
  return ty;
}

std::optional<Type> Parser::parse_type_body() {
  const Token* token = current();
  if (token == nullptr) {
    report(diag::expected_type_after_colon(current_span()));
    return std::nullopt;
  }
  const Span start = token->span;
  switch (token->kind) {
    case TokenKind::Ident: {
      // take_string also consumes the token, so there is no advance here as in the keyword cases.
      Ident name{take_string(), start};
      return Type{NamedType{std::move(name), start}};
    }
    case TokenKind::KwAmount: advance(); return Type{AmountType{start}};
    case TokenKind::KwTime: advance(); return Type{TimeType{start}};
    case TokenKind::KwDuration: advance(); return Type{DurationType{start}};
    case TokenKind::KwHash: advance(); return Type{HashType{start}};
    case TokenKind::KwTextTy: advance(); return Type{TextType{start}};
    case TokenKind::KwAddress: advance(); return Type{AddressType{start}};
    case TokenKind::KwChoice: advance(); return Type{ChoiceType{{}, start}};
    case TokenKind::KwPqKey: advance(); return Type{PqKeyType{start}};
    case TokenKind::KwBytes: advance(); return Type{BytesType{start}};
    case TokenKind::KwBool: advance(); return Type{BoolType{start}};
    // The prefix form has no closing token. It builds the same node as `ciphertext<T>`, so later
    // code sees one kind of encrypted type.
    case TokenKind::KwEncrypted: {
      advance();
      auto inner = parse_type();
      if (!inner) return std::nullopt;
      return Type{EncryptedType{Box<Type>(std::move(*inner)), start.join(last_span())}};
    }
    case TokenKind::KwCiphertext: {
      advance();
      if (!expect(TokenKind::Lt, "`<`")) return std::nullopt;
      auto inner = parse_type();
      if (!inner) return std::nullopt;
      // Both spellings of an encrypted type end with the inner type, not the `>`.
      const Span span = start.join(last_span());
      if (!expect_closing_angle()) return std::nullopt;
      return Type{EncryptedType{Box<Type>(std::move(*inner)), span}};
    }
    case TokenKind::LBracket: {
      advance();
      auto element = parse_type();
      if (!element || !expect(TokenKind::RBracket, "`]`")) return std::nullopt;
      return Type{ListType{Box<Type>(std::move(*element)), start.join(last_span())}};
    }
    case TokenKind::KwMap: {
      advance();
      if (!expect(TokenKind::Lt, "`<`")) return std::nullopt;
      auto key = parse_type();
      if (!key || !expect(TokenKind::Comma, "`,`")) return std::nullopt;
      auto value = parse_type();
      if (!value || !expect_closing_angle()) return std::nullopt;
      return Type{MapType{Box<Type>(std::move(*key)), Box<Type>(std::move(*value)), start.join(last_span())}};
    }
    case TokenKind::KwPriorityQueue: {
      advance();
      if (!expect(TokenKind::Lt, "`<`")) return std::nullopt;
      auto key = parse_type();
      if (!key || !expect(TokenKind::Comma, "`,`")) return std::nullopt;
      auto value = parse_type();
      if (!value || !expect(TokenKind::Comma, "`,`")) return std::nullopt;
      auto ordering = parse_ordering();
      if (!ordering || !expect_closing_angle()) return std::nullopt;
      return Type{PriorityQueueType{Box<Type>(std::move(*key)), Box<Type>(std::move(*value)), *ordering,
                                    start.join(last_span())}};
    }
    case TokenKind::KwShares:
      advance();
      return parse_shares_after_kw(start);
    default:
      report_expected("a type");
      return std::nullopt;
  }
}

const Token* Parser::expect_closing_angle() {
  // Nested generic types end in `>>` (`map<address, map<address, amount>>`), which the
  // lexer reads as one shift token. Here it closes the inner type with its first byte and
  // leaves a `>` covering the second byte to close the enclosing one.
  if (at(TokenKind::ShiftRight)) {
    // The token is replaced in place and the cursor stays on it. A `>>` covering bytes 20 to 22
    // closes the inner type with 20 to 21 and becomes a `>` at 21 to 22, which the enclosing call
    // then finds. The returned pointer is that unread `>`, so use it as a sign of success.
    Token& shift = tokens_[current_index()];
    const Span first_byte{shift.span.source, shift.span.start, shift.span.start + 1};
    shift = Token::plain(TokenKind::Gt, Span{shift.span.source, shift.span.start + 1, shift.span.end});
    // Set by hand because no token is consumed; otherwise the inner type's span would stop before
    // its own `>`.
    last_span_ = first_byte;
    return &shift;
  }
  return expect(TokenKind::Gt, "`>`");
}

// `max` and `min` arrive as ordinary identifiers and gain a meaning just at this point, so they
// need no keyword tokens.
std::optional<Ordering> Parser::parse_ordering() {
  if (const Token* token = current(); token != nullptr && token->kind == TokenKind::Ident) {
    if (token->string_value() == "max") {
      advance();
      return Ordering::Max;
    }
    if (token->string_value() == "min") {
      advance();
      return Ordering::Min;
    }
  }
  report_expected("`max` or `min`");
  return std::nullopt;
}

// The caller has consumed the keyword and passes its span. `shares(5 of 3 among xs)` gives a count
// of 5, a threshold of 3 and the expression `xs`; `of` and `among` are matched as plain
// identifiers.
std::optional<Type> Parser::parse_shares_after_kw(Span start) {
  if (!expect(TokenKind::LParen, "`(`")) return std::nullopt;
  auto n = expect_u32_literal("shares count `n`");
  if (!n || !expect_contextual_ident("of")) return std::nullopt;
  auto k = expect_u32_literal("shares threshold `k`");
  if (!k || !expect_contextual_ident("among")) return std::nullopt;
  auto parties = parse_expr();
  if (!parties || !expect(TokenKind::RParen, "`)`")) return std::nullopt;
  return Type{SharesType{*n, *k, Box<Expr>(std::move(*parties)), start.join(last_span())}};
}

}  // namespace zerlinth::parser
