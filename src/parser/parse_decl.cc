/*
 * Builds the syntax tree for one declaration at a time. parse_decl looks at the current token,
 * sometimes at the two after it, and hands over to the parser for that form, which leans on shared
 * helpers for arguments, principals, guards and struct bodies and leaves types, expressions and
 * blocks to the parser's other methods. A step that fails returns nullopt or false and its callers
 * pass that up, so a declaration comes back whole or not at all. Misplaced annotations and
 * `returns` on an action are reported without stopping the parse.
 */
#include <string>

#include "parser/diag.h"
#include "parser/parser_state.h"

namespace zerlinth::parser {

namespace {

// Tokens after `name :` that begin a field's type; anything else makes a metadata line.
bool starts_field_type(TokenKind kind) {
  // An identifier counts as a type, so `limit: foo` is a field while `limit: 5` is metadata. The
  // last test is a range over TokenKind: the type keywords must stay together from KwAmount to
  // KwShares, and another kind inserted between them would turn metadata lines into fields.
  return kind == TokenKind::Ident || kind == TokenKind::KwEncrypted || kind == TokenKind::LBracket ||
         (kind >= TokenKind::KwAmount && kind <= TokenKind::KwShares);
}

// Must list the same kinds as the cases in parse_guards_and_qualifiers, which stops at the first
// token this rejects. parse_reveal also uses it to decide whether a body must follow.
bool starts_guard_or_qualifier(TokenKind kind) {
  switch (kind) {
    case TokenKind::KwWhen:
    case TokenKind::KwOnly:
    case TokenKind::KwGiven:
    case TokenKind::KwVerifiedBy:
    case TokenKind::KwPqSigned:
    case TokenKind::KwVdfLocked:
      return true;
    default:
      return false;
  }
}

// The words arrive as plain identifiers and match exactly, case included. nullopt is no error:
// parse_principal then reads the word as an ordinary name or a predicate.
std::optional<BuiltinPrincipal> builtin_principal(std::string_view word) {
  if (word == "owner") return BuiltinPrincipal::Owner;
  if (word == "deployer") return BuiltinPrincipal::Deployer;
  if (word == "admin") return BuiltinPrincipal::Admin;
  if (word == "caller") return BuiltinPrincipal::Caller;
  if (word == "guardians") return BuiltinPrincipal::Guardians;
  if (word == "parties") return BuiltinPrincipal::Parties;
  if (word == "holders") return BuiltinPrincipal::Holders;
  return std::nullopt;
}

std::optional<RevealRecipient> reveal_recipient(std::string_view word) {
  if (word == "owner") return RevealRecipient::Owner;
  if (word == "caller") return RevealRecipient::Caller;
  if (word == "parties") return RevealRecipient::Parties;
  return std::nullopt;
}

}  // namespace

// Call it only while a token is current, because the kind is read straight away. `start` becomes
// the left end of the node's span.
std::optional<TopLevelDecl> Parser::parse_decl(Span start, std::vector<Annotation> annotations) {
  const Token* token = current();
  const TokenKind kind = token->kind;
  // Tested before the switch, since `version: 2` would otherwise reach parse_version, which wants
  // a number right after the keyword and would fail on the colon.
  if (lexer::is_keyword(kind)) {
    // A reserved word followed by `:` is a field or metadata line with a name that cannot be
    // used: reading it as the name reports that once and keeps the rest of the line.
    const Token* next = peek_next();
    if (next != nullptr && next->kind == TokenKind::Colon) return parse_ident_starting_decl(start, std::move(annotations));
  }
  switch (kind) {
    case TokenKind::Ident:
      return parse_ident_starting_decl(start, std::move(annotations));
    case TokenKind::KwPublic:
    case TokenKind::KwEncrypted: {
      const Visibility visibility = kind == TokenKind::KwPublic ? Visibility::Public : Visibility::Encrypted;
      advance();
      // `field` is optional here: `public x: T` and `public field x: T` both parse, and the flag
      // keeps which was written.
      const bool has_field_keyword = eat(TokenKind::KwField);
      auto field = finish_field(start, filter_field_annotations(std::move(annotations)), visibility, has_field_keyword);
      if (!field) return std::nullopt;
      return TopLevelDecl{std::move(*field)};
    }
    case TokenKind::KwField: {
      auto kept = filter_field_annotations(std::move(annotations));
      advance();
      std::optional<Visibility> visibility;
      if (eat(TokenKind::KwPublic)) {
        visibility = Visibility::Public;
      } else if (eat(TokenKind::KwEncrypted)) {
        visibility = Visibility::Encrypted;
      }
      auto field = finish_field(start, std::move(kept), visibility, true);
      if (!field) return std::nullopt;
      return TopLevelDecl{std::move(*field)};
    }
    case TokenKind::KwAction:
      return parse_action(start, std::move(annotations));
    case TokenKind::KwVersion:
      return parse_version(start);
    case TokenKind::KwOnDestroy:
      return parse_on_destroy(start);
    case TokenKind::KwMigrate:
      return parse_migrate(start);
    case TokenKind::KwSelectiveDisclosure:
      return parse_selective_disclosure(start);
    default:
      break;
  }
  // The forms below take no annotations. A stray one is reported and the declaration is parsed all
  // the same, so later problems in it still come out.
  switch (kind) {
    case TokenKind::KwView:
      reject_annotations(annotations);
      return parse_view(start);
    case TokenKind::KwReveal:
      reject_annotations(annotations);
      return parse_reveal(start);
    case TokenKind::KwEvent:
      reject_annotations(annotations);
      return parse_event(start);
    case TokenKind::KwError:
      reject_annotations(annotations);
      return parse_error(start);
    case TokenKind::KwStruct:
    case TokenKind::KwCredential:
      reject_annotations(annotations);
      return parse_struct(start, kind);
    default:
      reject_annotations(annotations);
      // The token is left unread, so moving past it is up to the caller.
      report(diag::unexpected_token(token->span, diag::describe(*token)));
      return std::nullopt;
  }
}

// Reports once, at the first annotation, however many there are.
void Parser::reject_annotations(const std::vector<Annotation>& annotations) {
  if (!annotations.empty()) report(diag::annotation_not_allowed(annotations.front().span));
}

// Keeps `slot` annotations in the order written, repeats included, and reports each other one at
// its own span. The field itself is still parsed.
std::vector<Annotation> Parser::filter_field_annotations(std::vector<Annotation> annotations) {
  std::vector<Annotation> kept;
  for (Annotation& annotation : annotations) {
    if (annotation.name.name == "slot") {
      kept.push_back(std::move(annotation));
    } else {
      report(diag::annotation_not_allowed(annotation.span));
    }
  }
  return kept;
}

// Chooses among three forms by looking ahead, with nothing consumed yet: `Point { ... }` is a
// struct without its keyword, `x: amount` a field and `x: 5` metadata. The parser chosen reads the
// name itself.
std::optional<TopLevelDecl> Parser::parse_ident_starting_decl(Span start, std::vector<Annotation> annotations) {
  const Token* next = peek_next();
  if (next != nullptr && next->kind == TokenKind::LBrace) {
    reject_annotations(annotations);
    auto name = expect_ident("identifier");
    if (!name) return std::nullopt;
    auto fields = parse_struct_body();
    if (!fields) return std::nullopt;
    return TopLevelDecl{StructDecl{std::move(*name), std::move(*fields), start.join(last_span())}};
  }
  if (next != nullptr && next->kind == TokenKind::Colon) {
    // The token after the colon tells a field's type from a metadata value.
    const Token* after_colon = peek(2);
    if (after_colon != nullptr && starts_field_type(after_colon->kind)) {
      auto field = finish_field(start, filter_field_annotations(std::move(annotations)), std::nullopt, false);
      if (!field) return std::nullopt;
      return TopLevelDecl{std::move(*field)};
    }
    reject_annotations(annotations);
    return parse_metadata(start);
  }
  report_expected("`:` or `{` after identifier");
  return std::nullopt;
}

std::optional<TopLevelDecl> Parser::parse_metadata(Span start) {
  auto name = expect_ident("metadata field name");
  if (!name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
  const Span value_start = current_span();
  const Token* next = peek_next();
  std::optional<MetadataValue> value;
  // Only a lone integer directly before `to` makes an allocation. For `40 to owner` parse_expr
  // stops after 40, because `to` is no binary operator, and parse_principal takes `owner`. With
  // `20 + 20 to owner` the next token is `+`, so the plain branch is taken and the terminator
  // check then fails at `to`.
  if (at(TokenKind::Integer) && next != nullptr && next->kind == TokenKind::KwTo) {
    auto amount = parse_expr();
    if (!amount || !expect(TokenKind::KwTo, "`to`")) return std::nullopt;
    auto recipient = parse_principal();
    if (!recipient) return std::nullopt;
    value = AllocationMetadata{std::move(*amount), std::move(*recipient), value_start.join(last_span())};
  } else {
    auto plain = parse_expr();
    if (!plain) return std::nullopt;
    value = PlainMetadata{std::move(*plain), value_start.join(last_span())};
  }
  // Taken before the terminator is checked, so that a consumed `;` or line break cannot stretch
  // the span.
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return TopLevelDecl{MetadataDecl{std::move(*name), std::move(*value), span}};
}

// Parses `name: type` with an optional `= value` for the top-level field forms. The caller has
// already consumed `field` and any visibility word and filtered the annotations, and passes on
// what it saw.
std::optional<FieldDecl> Parser::finish_field(Span start, std::vector<Annotation> annotations,
                                              std::optional<Visibility> visibility, bool has_field_keyword) {
  auto name = expect_ident("field name");
  if (!name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
  auto ty = parse_type();
  if (!ty) {
    report(diag::malformed_field(name->span, "could not parse type"));
    return std::nullopt;
  }
  std::optional<Expr> init;
  if (eat(TokenKind::Eq)) {
    // On a ChoiceType field a `[` after `=` gives the type's own values: `= [open, closed]` puts
    // two entries into the type and leaves init empty. For other types the same `[` starts a list
    // expression, and a choice field without `[` takes an ordinary initial value.
    if (std::holds_alternative<ChoiceType>(ty->node) && at(TokenKind::LBracket)) {
      auto values = parse_choice_values();
      if (!values) return std::nullopt;
      std::get<ChoiceType>(ty->node).values = std::move(*values);
    } else {
      init = parse_expr();
      if (!init) return std::nullopt;
    }
  }
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return FieldDecl{std::move(annotations), std::move(*name), std::move(*ty), std::move(init), visibility,
                   has_field_keyword, span};
}

std::optional<std::vector<ChoiceValue>> Parser::parse_choice_values() {
  if (!expect(TokenKind::LBracket, "`[`")) return std::nullopt;
  std::vector<ChoiceValue> values;
  // A wrong value is reported and skipped so the rest of the list is still checked; the
  // field fails at the end.
  bool all_valid = true;
  if (!at(TokenKind::RBracket)) {
    for (;;) {
      const Token* token = current();
      if (token == nullptr) {
        report(diag::unexpected_eof(current_span(), "parsing choice values"));
        return std::nullopt;
      }
      // Text and identifiers go through the same take_string call, so the node does not record
      // which form was written.
      if (token->kind == TokenKind::Text || token->kind == TokenKind::Ident) {
        const Span span = token->span;
        values.push_back(ChoiceValue{take_string(), span});
      } else {
        report_expected("a choice value (text literal or identifier)");
        all_valid = false;
        // Nothing is left to skip at the end or at `]`, so `[a, ]` fails here after one message.
        if (token->kind == TokenKind::Eof || token->kind == TokenKind::RBracket) return std::nullopt;
        // A comma stays for the eat below. In `[a, , b]` the second comma is reported, then
        // consumed as a separator, and `b` is still read.
        if (token->kind != TokenKind::Comma) advance();
      }
      if (!eat(TokenKind::Comma)) break;
    }
  }
  // The bracket is checked first, so a missing `]` is reported even when a value was already
  // wrong.
  if (!expect(TokenKind::RBracket, "`]`") || !all_valid) return std::nullopt;
  return values;
}

// Shared by `struct`, `credential` and the struct form without a keyword. Fields here carry no
// annotations, visibility or `field` keyword, so FieldDecl gets empty values for them.
std::optional<std::vector<FieldDecl>> Parser::parse_struct_body() {
  if (!expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  std::vector<FieldDecl> fields;
  skip_newlines();
  while (!at_close_brace_or_end()) {
    auto name = expect_ident("field name");
    if (!name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
    auto ty = parse_type();
    if (!ty) return std::nullopt;
    std::optional<Expr> init;
    if (eat(TokenKind::Eq)) {
      init = parse_expr();
      if (!init) return std::nullopt;
    }
    // Must come before the push_back, which moves the name out.
    const Span span = name->span.join(last_span());
    fields.push_back(FieldDecl{{}, std::move(*name), std::move(*ty), std::move(init), std::nullopt, false, span});
    // The comma is optional and may follow the last field; line breaks alone also separate fields.
    eat(TokenKind::Comma);
    skip_newlines();
  }
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  return fields;
}

// The parentheses are required even without arguments. A trailing comma fails, because the loop
// goes straight on to expect another name.
std::optional<std::vector<Arg>> Parser::parse_arg_list() {
  if (!expect(TokenKind::LParen, "`(`")) return std::nullopt;
  std::vector<Arg> args;
  if (!at(TokenKind::RParen)) {
    for (;;) {
      auto name = expect_ident("argument name");
      if (!name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
      auto ty = parse_type();
      if (!ty) return std::nullopt;
      const Span span = name->span.join(last_span());
      args.push_back(Arg{std::move(*name), std::move(*ty), span});
      if (!eat(TokenKind::Comma)) break;
    }
  }
  if (!expect(TokenKind::RParen, "`)`")) return std::nullopt;
  return args;
}

// Reads a builtin word, a name, a predicate such as `member(x)`, or an expression when the first
// token is no identifier. An identifier does not start an expression here: from `a.b` just `a` is
// taken.
std::optional<Principal> Parser::parse_principal() {
  const Token* token = current();
  if (token == nullptr) {
    report(diag::unexpected_eof(current_span(), "parsing a principal"));
    return std::nullopt;
  }
  const Span start = token->span;
  if (token->kind != TokenKind::Ident) {
    auto expr = parse_expr();
    if (!expr) return std::nullopt;
    return Principal{std::move(*expr), start.join(last_span())};
  }
  // Tested before the parenthesis, so `owner(x)` yields the builtin and leaves `(` unread.
  if (auto builtin = builtin_principal(token->string_value())) {
    advance();
    return Principal{*builtin, start};
  }
  Ident name{take_string(), start};
  if (!at(TokenKind::LParen)) return Principal{std::move(name), start};
  advance();
  auto args = parse_expr_list_until();
  if (!args || !expect(TokenKind::RParen, "`)`")) return std::nullopt;
  return Principal{PredicatePrincipal{std::move(name), std::move(*args)}, start.join(last_span())};
}

// Appends clauses in any order and number until another token comes up. Guards keep their order
// among themselves, and so do qualifiers, but how the two were mixed is lost. After false the
// vectors may still hold the clauses read before the failure.
bool Parser::parse_guards_and_qualifiers(std::vector<Guard>& guards, std::vector<ActionQualifier>& qualifiers) {
  for (;;) {
    // Runs before each test, so every clause, and the `{` after the last one, may stand on its own
    // line.
    skip_newlines();
    const Token* token = current();
    if (token == nullptr || !starts_guard_or_qualifier(token->kind)) return true;
    const Span start = token->span;
    switch (token->kind) {
      case TokenKind::KwWhen:
      case TokenKind::KwGiven: {
        const bool is_when = token->kind == TokenKind::KwWhen;
        advance();
        auto cond = parse_expr();
        if (!cond) return false;
        if (is_when) {
          guards.emplace_back(WhenGuard{std::move(*cond)});
        } else {
          guards.emplace_back(GivenGuard{std::move(*cond)});
        }
        break;
      }
      case TokenKind::KwOnly: {
        advance();
        auto principal = parse_principal();
        if (!principal) return false;
        const Span guard_span = start.join(principal->span);
        guards.emplace_back(OnlyGuard{std::move(*principal), guard_span});
        break;
      }
      case TokenKind::KwVerifiedBy: {
        advance();
        if (!expect(TokenKind::LParen, "`(`")) return false;
        auto verifier = parse_expr();
        if (!verifier || !expect(TokenKind::RParen, "`)`")) return false;
        qualifiers.emplace_back(VerifiedByQualifier{std::move(*verifier), start.join(last_span())});
        break;
      }
      case TokenKind::KwPqSigned: {
        advance();
        if (!expect(TokenKind::LParen, "`(`")) return false;
        auto key = parse_expr();
        if (!key || !expect(TokenKind::Comma, "`,`")) return false;
        auto message = parse_expr();
        if (!message || !expect(TokenKind::Comma, "`,`")) return false;
        auto signature = parse_expr();
        if (!signature || !expect(TokenKind::RParen, "`)`")) return false;
        qualifiers.emplace_back(
            PqSignedQualifier{std::move(*key), std::move(*message), std::move(*signature), start.join(last_span())});
        break;
      }
      // No parentheses here: the delay expression ends at the first token that cannot continue it,
      // such as the `{` of the body.
      case TokenKind::KwVdfLocked: {
        advance();
        if (!expect(TokenKind::KwFor, "`for`")) return false;
        auto delay = parse_expr();
        if (!delay) return false;
        qualifiers.emplace_back(VdfLockedQualifier{std::move(*delay), start.join(last_span())});
        break;
      }
      // Not reached while starts_guard_or_qualifier and these cases agree. Returning ends the
      // loop, which would otherwise see the same token again for ever.
      default:
        return true;
    }
  }
}

// Holds exactly one expression, with line breaks allowed on both sides of it. Views, reveals and
// disclosures use it for their bodies, while actions take a block.
std::optional<Expr> Parser::parse_braced_expr() {
  if (!expect(TokenKind::LBrace, "`{`")) return std::nullopt;
  skip_newlines();
  auto body = parse_expr();
  if (!body) return std::nullopt;
  skip_newlines();
  if (!expect(TokenKind::RBrace, "`}`")) return std::nullopt;
  return body;
}

// The order is fixed: name, arguments, guards and qualifiers, block. The annotations are stored as
// given, without the filter that fields go through.
std::optional<TopLevelDecl> Parser::parse_action(Span start, std::vector<Annotation> annotations) {
  if (!expect(TokenKind::KwAction, "`action`")) return std::nullopt;
  auto name = expect_ident("action name");
  if (!name) return std::nullopt;
  auto args = parse_arg_list();
  if (!args) return std::nullopt;
  if (!skip_action_returns()) return std::nullopt;
  std::vector<Guard> guards;
  std::vector<ActionQualifier> qualifiers;
  if (!parse_guards_and_qualifiers(guards, qualifiers)) return std::nullopt;
  // Looked for a second time because `returns` may also be written after the guards; it gets the
  // same message in either place.
  if (!skip_action_returns()) return std::nullopt;
  auto body = parse_block();
  if (!body) return std::nullopt;
  return TopLevelDecl{ActionDecl{std::move(annotations), std::move(*name), std::move(*args), std::move(guards),
                                 std::move(qualifiers), std::move(*body), start.join(last_span())}};
}

// Returns true when there is no `returns`. Otherwise reports it and reads past the type after it,
// so that the rest of the action is still parsed; false means that type could not be read.
bool Parser::skip_action_returns() {
  if (!at(TokenKind::KwReturns)) return true;
  report(diag::action_returns(current_span()));
  advance();
  return parse_type().has_value();
}

// Both the argument list and the return type may be missing. Without parentheses `args` is empty,
// the same as for `()`, and without `returns` the type stays nullopt.
std::optional<TopLevelDecl> Parser::parse_view(Span start) {
  if (!expect(TokenKind::KwView, "`view`")) return std::nullopt;
  auto name = expect_ident("view name", TokenKind::KwReturns);
  if (!name) return std::nullopt;
  std::vector<Arg> args;
  if (at(TokenKind::LParen)) {
    auto list = parse_arg_list();
    if (!list) return std::nullopt;
    args = std::move(*list);
  }
  std::optional<Type> returns;
  if (eat(TokenKind::KwReturns)) {
    returns = parse_type();
    if (!returns) return std::nullopt;
  }
  std::vector<Guard> guards;
  std::vector<ActionQualifier> ignored_qualifiers;
  if (!parse_guards_and_qualifiers(guards, ignored_qualifiers)) return std::nullopt;
  auto body = parse_braced_expr();
  if (!body) return std::nullopt;
  return TopLevelDecl{ViewDecl{std::move(*name), std::move(args), std::move(returns), std::move(guards),
                               std::move(*body), start.join(last_span())}};
}

// An identifier that is no recipient word is not consumed, so parse_expr starts from it; `admin`
// is such a case, unlike in parse_principal. A recipient word is taken alone, with nothing after
// it read as part of the target.
std::optional<RevealTarget> Parser::parse_reveal_target() {
  if (const Token* token = current(); token != nullptr && token->kind == TokenKind::Ident) {
    if (auto recipient = reveal_recipient(token->string_value())) {
      advance();
      return *recipient;
    }
  }
  auto expr = parse_expr();
  if (!expr) return std::nullopt;
  return RevealTarget{std::move(*expr)};
}

// The optional parts come in one order: arguments, `returns`, `to`, then guards and body. For
// `reveal total to owner` the target is Owner, the body stays empty and a terminator must follow.
std::optional<TopLevelDecl> Parser::parse_reveal(Span start) {
  if (!expect(TokenKind::KwReveal, "`reveal`")) return std::nullopt;
  auto name = expect_ident("reveal name", TokenKind::KwReturns, TokenKind::KwTo);
  if (!name) return std::nullopt;
  RevealDecl reveal{std::move(*name), {}, std::nullopt, std::nullopt, {}, std::nullopt, {}};
  if (at(TokenKind::LParen)) {
    auto args = parse_arg_list();
    if (!args) return std::nullopt;
    reveal.args = std::move(*args);
  }
  if (eat(TokenKind::KwReturns)) {
    reveal.returns = parse_type();
    if (!reveal.returns) return std::nullopt;
  }
  if (eat(TokenKind::KwTo)) {
    reveal.target = parse_reveal_target();
    if (!reveal.target) return std::nullopt;
  }
  const Token* token = current();
  // Line breaks are not skipped before this test, so a reveal that ends its line has no body. Once
  // a guard appears, the braced body is required.
  if (token != nullptr && (token->kind == TokenKind::LBrace || starts_guard_or_qualifier(token->kind))) {
    std::vector<ActionQualifier> ignored_qualifiers;
    if (!parse_guards_and_qualifiers(reveal.guards, ignored_qualifiers)) return std::nullopt;
    reveal.body = parse_braced_expr();
    if (!reveal.body) return std::nullopt;
    reveal.span = start.join(last_span());
  } else {
    reveal.span = start.join(last_span());
    if (!expect_stmt_terminator()) return std::nullopt;
  }
  return TopLevelDecl{std::move(reveal)};
}

std::optional<TopLevelDecl> Parser::parse_event(Span start) {
  if (!expect(TokenKind::KwEvent, "`event`")) return std::nullopt;
  auto name = expect_ident("event name");
  if (!name || !expect(TokenKind::LParen, "`(`")) return std::nullopt;
  std::vector<EventArg> args;
  if (!at(TokenKind::RParen)) {
    for (;;) {
      auto arg_name = expect_ident("event arg name");
      if (!arg_name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
      auto ty = parse_type();
      if (!ty) return std::nullopt;
      bool indexed = false;
      // `indexed` is an ordinary identifier with a meaning only after the type, so an argument may
      // still bear that name: in `indexed: amount indexed` the first is the name and the second
      // the mark.
      if (const Token* token = current();
          token != nullptr && token->kind == TokenKind::Ident && token->string_value() == "indexed") {
        advance();
        indexed = true;
      }
      const Span span = arg_name->span.join(last_span());
      args.push_back(EventArg{std::move(*arg_name), std::move(*ty), indexed, span});
      if (!eat(TokenKind::Comma)) break;
    }
  }
  if (!expect(TokenKind::RParen, "`)`")) return std::nullopt;
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return TopLevelDecl{EventDecl{std::move(*name), std::move(args), span}};
}

// Has the shape of an event without the `indexed` mark: parentheses required, list possibly empty,
// no trailing comma.
std::optional<TopLevelDecl> Parser::parse_error(Span start) {
  if (!expect(TokenKind::KwError, "`error`")) return std::nullopt;
  auto name = expect_ident("error name");
  if (!name || !expect(TokenKind::LParen, "`(`")) return std::nullopt;
  std::vector<ErrorField> fields;
  if (!at(TokenKind::RParen)) {
    for (;;) {
      auto field_name = expect_ident("error field name");
      if (!field_name || !expect(TokenKind::Colon, "`:`")) return std::nullopt;
      auto ty = parse_type();
      if (!ty) return std::nullopt;
      const Span span = field_name->span.join(last_span());
      fields.push_back(ErrorField{std::move(*field_name), std::move(*ty), span});
      if (!eat(TokenKind::Comma)) break;
    }
  }
  if (!expect(TokenKind::RParen, "`)`")) return std::nullopt;
  const Span span = start.join(last_span());
  if (!expect_stmt_terminator()) return std::nullopt;
  return TopLevelDecl{ErrorDecl{std::move(*name), std::move(fields), span}};
}

// `keyword` is the kind parse_decl matched. Anything but KwStruct is treated as `credential`; both
// share one body syntax and differ only in the node they give.
std::optional<TopLevelDecl> Parser::parse_struct(Span start, TokenKind keyword) {
  const bool is_struct = keyword == TokenKind::KwStruct;
  if (!expect(keyword, is_struct ? "`struct`" : "`credential`")) return std::nullopt;
  auto name = expect_ident(is_struct ? "struct name" : "credential name");
  if (!name) return std::nullopt;
  auto fields = parse_struct_body();
  if (!fields) return std::nullopt;
  if (is_struct) return TopLevelDecl{StructDecl{std::move(*name), std::move(*fields), start.join(last_span())}};
  return TopLevelDecl{CredentialDecl{std::move(*name), std::move(*fields), start.join(last_span())}};
}

// The number has to be a literal, not an expression. No terminator is asked for after the body,
// unlike after a field or an event.
std::optional<TopLevelDecl> Parser::parse_version(Span start) {
  if (!expect(TokenKind::KwVersion, "`version`")) return std::nullopt;
  auto number = expect_int_literal("version number");
  if (!number) return std::nullopt;
  // A version body holds declarations, versions among them; the nesting limit keeps a
  // tower of nested versions from exhausting the stack.
  auto decls = guarded([this] { return parse_top_level_body(); });
  if (!decls) return std::nullopt;
  return TopLevelDecl{VersionDecl{*number, std::move(*decls), start.join(last_span())}};
}

std::optional<TopLevelDecl> Parser::parse_on_destroy(Span start) {
  if (!expect(TokenKind::KwOnDestroy, "`on_destroy`")) return std::nullopt;
  auto body = parse_block();
  if (!body) return std::nullopt;
  return TopLevelDecl{OnDestroyBlock{std::move(*body), start.join(last_span())}};
}

// Reads `migrate from 1 to 2 { ... }` and stores both numbers as written; they are not compared
// here.
std::optional<TopLevelDecl> Parser::parse_migrate(Span start) {
  if (!expect(TokenKind::KwMigrate, "`migrate`") || !expect(TokenKind::KwFrom, "`from`")) return std::nullopt;
  auto from = expect_int_literal("source version");
  if (!from || !expect(TokenKind::KwTo, "`to`")) return std::nullopt;
  auto to = expect_int_literal("target version");
  if (!to) return std::nullopt;
  auto body = parse_block();
  if (!body) return std::nullopt;
  return TopLevelDecl{MigrateDecl{*from, *to, std::move(*body), start.join(last_span())}};
}

// `using` is required and is followed by a bare name, not an expression. The argument list needs
// its parentheses even when empty.
std::optional<TopLevelDecl> Parser::parse_selective_disclosure(Span start) {
  if (!expect(TokenKind::KwSelectiveDisclosure, "`selective_disclosure`")) return std::nullopt;
  auto name = expect_ident("disclosure name");
  if (!name) return std::nullopt;
  auto args = parse_arg_list();
  if (!args || !expect(TokenKind::KwUsing, "`using`")) return std::nullopt;
  auto circuit = expect_ident("circuit name");
  if (!circuit) return std::nullopt;
  auto body = parse_braced_expr();
  if (!body) return std::nullopt;
  return TopLevelDecl{SelectiveDisclosureDecl{std::move(*name), std::move(*args), std::move(*circuit),
                                              std::move(*body), start.join(last_span())}};
}

}  // namespace zerlinth::parser
