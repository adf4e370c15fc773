/*
 * Builds the type checker's diagnostics and hands them back by value; nothing here reports or
 * stores them. A builder pairs a numeric code and a span with a message, filled from a template
 * where names or counts vary, and some add a help chosen from the operands. Types come in as text,
 * so those choices compare strings such as `time`, `amount` or the prefix `ciphertext<`. These
 * must stay equal to the way types are rendered: a changed rendering would still compile but would
 * drop the help.
 */
#include "types/diag.h"

#include <string>

#include "support/fill.h"

namespace zerlinth::types::diag {
namespace {

using zerlinth::diag::DiagCode;

Diagnostic error(std::uint32_t code, std::string message, Span at) {
  return Diagnostic::error(DiagCode{code}, std::move(message), at);
}

// The templates are filled with text, so numbers pass through here first. The returned temporary
// lives until the end of the full expression, long enough for the `fill` call it is written in.
std::string count(std::size_t n) { return std::to_string(n); }

// How a time or a duration is written, for the places that expect one; empty elsewhere.
std::string_view time_help(std::string_view expected, std::string_view found) {
  // The expected type picks the group and the found type only refines it: `time` with `duration`
  // gets the advice to add it to a time, while `time` with `amount` gets the general one.
  if (expected == "time") {
    if (found == "duration") return "a duration is not a point in time: add it to one, as in `now + 30 days`";
    return "a `time` is `now`, or a time plus a duration such as `now + 30 days`; a `time` field can also be "
           "set in an action (`deadline = now + 30 days`)";
  }
  if (expected == "duration") {
    if (found == "time") return "the duration between two times is their difference, as in `deadline - now`";
    return "a `duration` is a number with a unit, such as `30 days`, `2 hours` or `90 seconds`";
  }
  return {};
}

// An empty help means there is no advice, and the diagnostic goes back without a help entry rather
// than with a blank one.
Diagnostic with_time_help(Diagnostic d, std::string_view help) {
  if (help.empty()) return d;
  return std::move(d).with_help(std::string(help));
}

}  // namespace

Diagnostic type_mismatch(Span at, std::string_view expected, std::string_view found) {
  return with_time_help(error(201, fill("type mismatch: expected `{}`, found `{}`", {expected, found}), at),
                        time_help(expected, found));
}

namespace {

// How a parameter or result takes a field's choice, for the helps below.
constexpr std::string_view kNameTheField =
    "write the name of the field that lists the values as the type (e.g. `action set(s: state)` or "
    "`view current returns state`), or write `returns choice` for a view that returns a field's value";

}  // namespace

// The found type is fixed as `text` because the value is a text literal; the literal itself
// appears only in the help, and only when there are variants to compare it with.
Diagnostic not_a_variant(Span at, std::string_view expected, std::string_view literal,
                         const std::vector<std::string>& variants) {
  Diagnostic d = error(201, fill("type mismatch: expected `{}`, found `{}`", {expected, "text"}), at);
  // Handled before the list is built: with no variants the last help would end in "write one of"
  // and name nothing.
  if (variants.empty()) {
    return std::move(d).with_help(
        "this `choice` was written without its values, so no text names one of them: " + std::string(kNameTheField));
  }
  std::string listed;
  // The separator goes in front of every entry but the first, so variants open and closed give
  // `"open", "closed"`. The quotes keep `listed` non-empty after the first entry even if a variant
  // is an empty string.
  for (const std::string& variant : variants) {
    if (!listed.empty()) listed += ", ";
    listed += "\"" + variant + "\"";
  }
  return std::move(d).with_help(fill("\"{}\" is not a value of this choice; write one of {}", {literal, listed}));
}

// Same code and message as `type_mismatch`; only the help differs, since the reader must learn
// that two choices with equal values are still different types.
Diagnostic other_choice(Span at, std::string_view expected, std::string_view found) {
  return error(201, fill("type mismatch: expected `{}`, found `{}`", {expected, found}), at)
      .with_help("each `choice` written in the program is a type of its own; to share a field's values, " +
                 std::string(kNameTheField));
}

Diagnostic binary_not_applicable(Span at, std::string_view op, std::string_view lhs, std::string_view rhs) {
  Diagnostic d = error(202, fill("operator `{}` is not applicable to `{}` and `{}`", {op, lhs, rhs}), at);
  // `now + 30`: a plain number beside a time or a duration is missing its unit.
  const bool time_side = lhs == "time" || lhs == "duration" || rhs == "time" || rhs == "duration";
  // Both an `amount` and a time-like operand are needed: `now + 30` gets the help, `now * 30` and
  // `now + "x"` do not.
  if ((op == "+" || op == "-") && time_side && (lhs == "amount" || rhs == "amount")) {
    return std::move(d).with_help("a number is not a duration: write it with a unit, such as `30 days` or `2 hours`");
  }
  // One encrypted side is enough, so `ciphertext<amount> / amount` and `amount %
  // ciphertext<amount>` both get this help. The operators differ from those tested above, so the
  // two helps never compete.
  if ((op == "/" || op == "%") && (lhs.starts_with("ciphertext<") || rhs.starts_with("ciphertext<"))) {
    return std::move(d).with_help(
        "an encrypted value cannot be divided: division and remainder have no encrypted form (the encrypted "
        "operations are `+`, `-`, `*` and comparisons); divide before encrypting, or reveal the value first");
  }
  return d;
}

Diagnostic unary_not_applicable(Span at, std::string_view op, std::string_view operand) {
  Diagnostic d = error(202, fill("unary operator `{}` is not applicable to `{}`", {op, operand}), at);
  // Only negation is explained; `!` on a `ciphertext<amount>` falls through to the bare message.
  if (op == "-" && operand.starts_with("ciphertext<")) {
    return std::move(d).with_help(
        "an encrypted value has no negation: amounts have no negative values, and `-x` of a plaintext amount "
        "reverts unless it is 0, which an encrypted value cannot do; subtract it from another value instead (`a - x`)");
  }
  return d;
}

Diagnostic no_method(Span at, std::string_view method, std::string_view module) {
  return error(203, fill("no method `{}` on stdlib module `{}`", {method, module}), at);
}

// `expected` comes before `given`, and both are plain counts that the compiler cannot tell apart
// if swapped. A callee `min` with 2 and 3 reads "`min` expects 2 argument(s), got 3".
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

// Built directly with `Diagnostic::warning`, since the `error` helper would give it the severity
// of an error.
Diagnostic reveal_of_plaintext(Span at) {
  return Diagnostic::warning(DiagCode{304}, "revealing an already-plaintext field has no effect", at);
}

}  // namespace zerlinth::types::diag
