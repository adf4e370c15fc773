#include "types/diag.h"

#include <string>

#include "support/fill.h"

namespace zerlinth::types::diag {
namespace {

using zerlinth::diag::DiagCode;

Diagnostic error(std::uint32_t code, std::string message, Span at) {
  return Diagnostic::error(DiagCode{code}, std::move(message), at);
}

std::string count(std::size_t n) { return std::to_string(n); }

}  // namespace

Diagnostic type_mismatch(Span at, std::string_view expected, std::string_view found) {
  return error(201, fill("type mismatch: expected `{}`, found `{}`", {expected, found}), at);
}

Diagnostic binary_not_applicable(Span at, std::string_view op, std::string_view lhs, std::string_view rhs) {
  return error(202, fill("operator `{}` is not applicable to `{}` and `{}`", {op, lhs, rhs}), at);
}

Diagnostic unary_not_applicable(Span at, std::string_view op, std::string_view operand) {
  return error(202, fill("unary operator `{}` is not applicable to `{}`", {op, operand}), at);
}

Diagnostic no_method(Span at, std::string_view method, std::string_view module) {
  return error(203, fill("no method `{}` on stdlib module `{}`", {method, module}), at);
}

Diagnostic wrong_arity(Span at, std::string_view callee, std::size_t expected, std::size_t given) {
  return error(205, fill("`{}` expects {} argument(s), got {}", {callee, count(expected), count(given)}), at);
}

Diagnostic not_indexable(Span at, std::string_view ty) {
  return error(206, fill("value of type `{}` is not indexable", {ty}), at);
}

Diagnostic no_field(Span at, std::string_view ty, std::string_view field) {
  return error(207, fill("value of type `{}` has no field `{}`", {ty, field}), at);
}

Diagnostic lambda_without_expected_type(Span at) {
  return error(208, "cannot infer lambda type without a contextual expected type", at)
      .with_help("use `.map(e => ...)` / `.filter(e => ...)` at a call site so the expected type is known");
}

Diagnostic double_encryption(Span at) { return error(211, "cannot encrypt an already-encrypted value", at); }

Diagnostic error_arity(Span at, std::string_view error_name, std::size_t expected, std::size_t given) {
  return error(213, fill("error `{}` expects {} field(s), got {}", {error_name, count(expected), count(given)}), at);
}

Diagnostic event_arity(Span at, std::string_view event, std::size_t expected, std::size_t given) {
  return error(214, fill("event `{}` expects {} argument(s), got {}", {event, count(expected), count(given)}), at);
}

Diagnostic pattern_mismatch(Span at, std::string_view expected, std::string_view found) {
  return error(215, fill("match pattern type mismatch: expected `{}`, found `{}`", {expected, found}), at);
}

Diagnostic return_in_action(Span at) { return error(220, "`return` is not permitted in action bodies", at); }

Diagnostic for_over_non_list(Span at, std::string_view found) {
  return error(228, fill("`for each` iterator must be a list; found `{}`", {found}), at);
}

Diagnostic empty_list_without_type(Span at) {
  return error(230, "empty array literal needs a type annotation", at).with_help("e.g. `let xs: [amount] = []`");
}

Diagnostic not_a_type(Span at, std::string_view name, std::string_view refers_to) {
  return error(231, fill("`{}` is not a type -- it refers to {}", {name, refers_to}), at);
}

Diagnostic expression_too_deep(Span at) {
  return error(232, "expression nesting exceeds the maximum depth the type checker can walk", at);
}

Diagnostic reveal_of_plaintext(Span at) {
  return Diagnostic::warning(DiagCode{304}, "revealing an already-plaintext field has no effect", at);
}

}  // namespace zerlinth::types::diag
