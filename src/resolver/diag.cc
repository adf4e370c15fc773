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

// Where a language-provided word can be used, for the help of a use outside those places.
std::string_view where_available(std::string_view name) {
  struct Place { std::string_view name, where; };
  static constexpr Place kPlaces[] = {
      {"now", "inside actions, views, reveals, `migrate` and `on_destroy`, and in the initialisers of the "
              "construct's fields (where it is the time of deployment)"},
      {"caller", "inside actions, views, reveals, `migrate` and `on_destroy`, and in the initialisers of the "
                 "construct's fields (where it is the deployer)"},
      {"msg", "inside actions, views, reveals, `migrate` and `on_destroy`"},
      {"block", "inside actions, views, reveals, `migrate` and `on_destroy`"},
      {"current_block", "inside actions, views, reveals, `migrate` and `on_destroy`"},
      {"proof_payload", "inside an action with a `verified_by` qualifier"},
      {"this_chain", "in a `bridge`"},
      {"other_chain", "in a `bridge`"},
      {"phase", "in a `ceremony`"},
      {"opens_at", "in a `ballot`, `market`, `vault` or `ceremony`"},
      {"closes_at", "in a `ballot`, `market`, `vault` or `ceremony`"},
      {"opened_at", "in a `ballot`"},
      {"tally", "in a `ballot`"},
      {"posts", "in a `board`"},
      {"parties", "as a principal (`only parties`) or a reveal target"},
      {"guardians", "as a principal (`only guardians`)"},
      {"admin", "as a principal (`only admin`)"},
      {"holders", "as a principal (`only holders`)"},
  };
  for (const Place& place : kPlaces) {
    if (place.name == name) return place.where;
  }
  return {};
}

// How a value of each type that has a keyword is written.
std::string_view how_written(std::string_view type) {
  struct Way { std::string_view type, how; };
  static constexpr Way kWays[] = {
      {"amount", "an `amount` is a whole number such as `100`, or is computed from other amounts"},
      {"time", "a `time` is `now`, or a time plus a duration such as `now + 30 days`"},
      {"duration", "a `duration` is a number with a unit, such as `30 days` or `2 hours`"},
      {"hash", "a `hash` is a 32-byte hex literal (`0x` and 64 hex digits), or is made with `keccak(...)`"},
      {"text", "a `text` is written between double quotes, such as `\"hello\"`"},
      {"address", "an `address` is a 20-byte hex literal (`0x` and 40 hex digits), or comes from `caller`, "
                  "`msg.sender` or a parameter of type `address`"},
      {"choice", "a `choice` field lists its values where it is declared (`field vote: choice = [yes, no]`)"},
      {"pq_key", "a `pq_key` comes from a parameter or field of type `pq_key`"},
      {"bytes", "`bytes` are a hex literal (`0x...`), or are made with `encode(...)`"},
      {"bool", "a `bool` is `true`, `false` or a comparison such as `a > b`"},
  };
  for (const Way& way : kWays) {
    if (way.type == type) return way.how;
  }
  return {};
}

}  // namespace

Diagnostic duplicate_declaration(Span at, std::string_view name) {
  return Diagnostic::error(DiagCode{101}, fill("duplicate declaration `{}`", {name}), at);
}

Diagnostic unresolved(Span at, std::string_view name, const std::optional<std::string>& suggestion) {
  return with_suggestion(Diagnostic::error(DiagCode{102}, fill("unresolved identifier `{}`", {name}), at),
                         suggestion);
}

std::optional<Diagnostic> unavailable_builtin(Span at, std::string_view name) {
  const std::string_view where = where_available(name);
  if (where.empty()) return std::nullopt;
  return Diagnostic::error(DiagCode{102}, fill("unresolved identifier `{}`", {name}), at)
      .with_help(fill("`{}` is available only {}", {name, where}));
}

Diagnostic type_name_as_value(Span at, std::string_view name, bool called) {
  std::string message = called ? fill("no conversion function `{}` exists: `{}` is a type", {name, name})
                               : fill("`{}` is a type, not a value", {name});
  return Diagnostic::error(DiagCode{102}, std::move(message), at).with_help(std::string(how_written(name)));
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
