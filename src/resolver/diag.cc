#include "resolver/diag.h"

#include "support/fill.h"

namespace zerlinth::resolver::diag {
namespace {

using zerlinth::diag::DiagCode;

std::string did_you_mean(std::string_view suggestion) { return fill("did you mean `{}`?", {suggestion}); }

Diagnostic with_suggestion(Diagnostic d, const std::optional<std::string>& suggestion) {
  if (suggestion) return std::move(d).with_help(did_you_mean(*suggestion));
  return d;
}

}  // namespace

Diagnostic duplicate_declaration(Span at, std::string_view name) {
  return Diagnostic::error(DiagCode{101}, fill("duplicate declaration `{}`", {name}), at);
}

Diagnostic unresolved(Span at, std::string_view name, const std::optional<std::string>& suggestion) {
  return with_suggestion(Diagnostic::error(DiagCode{102}, fill("unresolved identifier `{}`", {name}), at),
                         suggestion);
}

Diagnostic unknown_predicate(Span at, std::string_view name, const std::optional<std::string>& suggestion) {
  Diagnostic d = Diagnostic::error(DiagCode{106}, fill("unknown principal predicate `{}`", {name}), at);
  if (suggestion) return std::move(d).with_help(did_you_mean(*suggestion));
  return std::move(d).with_help(
      "built-in predicates include `first_time_caller`, `registered_key`, `known_issuer`, "
      "`validator_majority(...)`");
}

Diagnostic unsupported_import(Span at, std::string_view path) {
  return Diagnostic::error(DiagCode{107}, fill("user module imports are not yet supported in V0 (`{}`)", {path}),
                           at);
}

Diagnostic unknown_event(Span at, std::string_view name, const std::optional<std::string>& suggestion) {
  return with_suggestion(
      Diagnostic::error(DiagCode{108}, fill("event `{}` is not declared in this construct", {name}), at),
      suggestion);
}

Diagnostic unknown_error(Span at, std::string_view name, const std::optional<std::string>& suggestion) {
  return with_suggestion(
      Diagnostic::error(DiagCode{109}, fill("error type `{}` is not declared in this construct", {name}), at),
      suggestion);
}

Diagnostic unknown_annotation(Span at, std::string_view name) {
  return Diagnostic::error(DiagCode{110}, fill("unknown annotation `@{}`", {name}), at)
      .with_help(
          "valid annotations: `@precompute`, `@batch_up_to`, `@prove_offchain`, `@gas_budget`, "
          "`@non_reentrant`, `@initializer`");
}

Diagnostic expression_too_deep(Span at) {
  return Diagnostic::error(DiagCode{113}, "expression nesting exceeds the maximum depth the resolver can walk", at);
}

Diagnostic shadows_outer(Span at, std::string_view name) {
  return Diagnostic::warning(DiagCode{201}, fill("binding `{}` shadows an outer binding", {name}), at);
}

Diagnostic shadows_builtin(Span at, std::string_view name) {
  return Diagnostic::warning(DiagCode{202}, fill("binding `{}` shadows a language-provided identifier", {name}),
                             at);
}

}  // namespace zerlinth::resolver::diag
