// Expressions, names, types, guards and principals.
#include "resolver/resolver_state.h"

#include "resolver/suggest.h"
#include "support/limits.h"
#include "support/overloaded.h"

namespace zerlinth::resolver {

namespace {

BuiltinValueKind principal_value(parser::BuiltinPrincipal word) {
  using P = parser::BuiltinPrincipal;
  using V = BuiltinValueKind;
  switch (word) {
    case P::Owner: return V::Owner;
    case P::Deployer: return V::Deployer;
    case P::Admin: return V::Admin;
    case P::Caller: return V::Caller;
    case P::Guardians: return V::Guardians;
    case P::Parties: return V::Parties;
    case P::Holders: return V::Holders;
  }
  return V::Owner;
}

// The ten type keywords the parser lets stand for an identifier (`amount(x)` reads as a
// call); nothing can declare them, so a use of one that binds nothing names the type.
bool is_type_name(std::string_view name) {
  for (std::string_view type :
       {"amount", "time", "duration", "hash", "text", "address", "choice", "pq_key", "bytes", "bool"}) {
    if (type == name) return true;
  }
  return false;
}

}  // namespace

void Resolver::resolve_expr(const Expr& expr, ScopeId s) {
  ++expr_depth_;
  if (expr_depth_ > limits::kMaxExprDepth) {
    // Reported once per expression at the first level beyond the limit; deeper ones are
    // inside it and stay silent.
    if (expr_depth_ == limits::kMaxExprDepth + 1) diagnostics_.push_back(diag::expression_too_deep(expr.span()));
    --expr_depth_;
    return;
  }
  std::visit(Overloaded{
                 [](const parser::LiteralExpr&) {},
                 [&](const Ident& name) { resolve_ident(name, s); },
                 [&](const parser::BinaryExpr& e) {
                   resolve_expr(*e.lhs, s);
                   resolve_expr(*e.rhs, s);
                 },
                 [&](const parser::UnaryExpr& e) { resolve_expr(*e.operand, s); },
                 [&](const parser::CallExpr& e) {
                   const auto* callee = std::get_if<Ident>(&e.callee->node);
                   if (callee != nullptr && expr_depth_ < limits::kMaxExprDepth) {
                     // The callee one level deeper, as resolve_expr would take it.
                     ++expr_depth_;
                     resolve_ident(*callee, s, true);
                     --expr_depth_;
                   } else {
                     resolve_expr(*e.callee, s);
                   }
                   for (const Expr& arg : e.args) resolve_expr(arg, s);
                 },
                 // Field and method names belong to the object's type, not to a scope.
                 [&](const parser::FieldExpr& e) { resolve_expr(*e.object, s); },
                 [&](const parser::IndexExpr& e) {
                   resolve_expr(*e.object, s);
                   resolve_expr(*e.index, s);
                 },
                 [&](const parser::SliceExpr& e) {
                   resolve_expr(*e.object, s);
                   resolve_expr(*e.start_index, s);
                   resolve_expr(*e.end_index, s);
                 },
                 [&](const parser::ListExpr& e) {
                   for (const Expr& element : e.elements) resolve_expr(element, s);
                 },
                 [&](const parser::ParenExpr& e) { resolve_expr(*e.inner, s); },
                 [&](const parser::IfExpr& e) {
                   resolve_expr(*e.cond, s);
                   resolve_expr(*e.then_branch, s);
                   resolve_expr(*e.else_branch, s);
                 },
                 [&](const parser::MatchExpr& e) {
                   resolve_expr(*e.scrutinee, s);
                   for (const parser::MatchExprArm& arm : e.arms) {
                     resolve_expr(arm.pattern, s);
                     resolve_expr(arm.result, s);
                   }
                 },
                 [&](const parser::EncryptedExpr& e) { resolve_expr(*e.inner, s); },
                 [&](const parser::LambdaExpr& e) {
                   const ScopeId body = push_block(s, e.span);
                   introduce_local(*e.param, LocalKind::Param, body);
                   resolve_expr(*e.body, body);
                 },
             },
             expr.node);
  --expr_depth_;
}

void Resolver::resolve_ident(const Ident& name, ScopeId s, bool called) {
  if (const std::optional<Binding> found = scopes_.lookup(name.name, s)) {
    table_.record(name.span, *found);
    return;
  }
  report_unresolved(name, s, called);
}

// A "did you mean" only for what is likely a typo: a type name or a language-provided word
// used where it is not bound gets a word on what to write instead.
void Resolver::report_unresolved(const Ident& name, ScopeId s, bool called) {
  if (is_type_name(name.name)) {
    diagnostics_.push_back(diag::type_name_as_value(name.span, name.name, called));
  } else if (std::optional<Diagnostic> unavailable = diag::unavailable_builtin(name.span, name.name)) {
    diagnostics_.push_back(std::move(*unavailable));
  } else {
    diagnostics_.push_back(diag::unresolved(name.span, name.name, suggest(name.name, scopes_.visible_names(s))));
  }
  table_.record(name.span, Binding::Unresolved{});
}

void Resolver::walk_type(const parser::Type& ty, ScopeId s) {
  std::visit(Overloaded{
                 [](const parser::AmountType&) {},
                 [](const parser::TimeType&) {},
                 [](const parser::DurationType&) {},
                 [](const parser::HashType&) {},
                 [](const parser::TextType&) {},
                 [](const parser::AddressType&) {},
                 [](const parser::ChoiceType&) {},
                 [](const parser::PqKeyType&) {},
                 [](const parser::BytesType&) {},
                 [](const parser::BoolType&) {},
                 [&](const parser::EncryptedType& t) { walk_type(*t.inner, s); },
                 [&](const parser::ListType& t) { walk_type(*t.element, s); },
                 [&](const parser::MapType& t) {
                   walk_type(*t.key, s);
                   walk_type(*t.value, s);
                 },
                 [&](const parser::PriorityQueueType& t) {
                   walk_type(*t.key, s);
                   walk_type(*t.value, s);
                 },
                 [&](const parser::SharesType& t) { resolve_expr(*t.parties, s); },
                 [&](const parser::NamedType& t) { resolve_ident(t.name, s); },
             },
             ty.node);
}

void Resolver::resolve_guards(const std::vector<parser::Guard>& guards, ScopeId s, Span builtin_at) {
  for (const parser::Guard& guard : guards) {
    std::visit(Overloaded{
                   [&](const parser::WhenGuard& g) { resolve_expr(g.cond, s); },
                   [&](const parser::OnlyGuard& g) { resolve_principal(g.principal, s, builtin_at); },
                   [&](const parser::GivenGuard& g) { resolve_expr(g.cond, s); },
               },
               guard);
  }
}

// Built-in principal words have no span of their own in the tree, so they are recorded at
// `builtin_at`, the span of the declaration or clause that holds them.
void Resolver::resolve_principal(const parser::Principal& principal, ScopeId s, Span builtin_at) {
  std::visit(Overloaded{
                 [&](parser::BuiltinPrincipal word) {
                   record_word(builtin_at, parser::to_string(word), principal_value(word), s);
                 },
                 [&](const Ident& name) {
                   if (const std::optional<BuiltinPredicate> predicate = BuiltinPredicate::from_name(name.name)) {
                     table_.record(name.span, Binding::Predicate{*predicate});
                   } else if (const std::optional<Binding> found = scopes_.lookup(name.name, s)) {
                     table_.record(name.span, *found);
                   } else {
                     report_unknown_predicate(name, s);
                   }
                 },
                 [&](const Expr& expr) { resolve_expr(expr, s); },
                 [&](const parser::PredicatePrincipal& call) {
                   // The call form names a built-in predicate or nothing: scopes are not
                   // consulted, so a declared name called like a predicate is an error.
                   if (const std::optional<BuiltinPredicate> predicate =
                           BuiltinPredicate::from_name(call.name.name)) {
                     table_.record(call.name.span, Binding::Predicate{*predicate});
                   } else {
                     report_unknown_predicate(call.name, s);
                   }
                   for (const Expr& arg : call.args) resolve_expr(arg, s);
                 },
             },
             principal.node);
}

void Resolver::report_unknown_predicate(const Ident& name, ScopeId s) {
  diagnostics_.push_back(
      diag::unknown_predicate(name.span, name.name, suggest(name.name, scopes_.visible_names(s))));
  table_.record(name.span, Binding::Unresolved{});
}

// A built-in word: whatever its name is bound to here (a field may have taken its
// place), else the language-provided value.
void Resolver::record_word(Span at, std::string_view word, BuiltinValueKind fallback, ScopeId s) {
  const std::optional<Binding> found = scopes_.lookup(word, s);
  table_.record(at, found ? *found : Binding{Binding::BuiltinValue{fallback}});
}

}  // namespace zerlinth::resolver
