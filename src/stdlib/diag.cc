/*
 * Builds the diagnostics of the synthesizers. Each function fills a fixed text with its arguments,
 * attaches a code and a span, and returns the result; nothing is reported until the caller appends
 * it to its list. Severity is chosen by the constructor used, `error` or `warning`, and some add a
 * help text on how to resolve the problem.
 */
#include "stdlib/diag.h"

#include <string>

#include "support/fill.h"

namespace zerlinth::stdlib::diag {

using zerlinth::diag::DiagCode;

namespace {
// Shared by both threshold errors, so the advice stays the same whether or not a guardian count is
// declared.
constexpr std::string_view kThresholdHelp =
    "set `threshold` to a value between 1 and the declared number of `guardians` (inclusive)";
}  // namespace

Diagnostic conflicts_with_synthesis(Span at, std::string_view function) {
  return Diagnostic::error(DiagCode{601}, fill("user-declared function `{}` conflicts with ERC-20 synthesis", {function}),
                           at)
      .with_help("rename the function or enable permissive mode to skip synthesis for this name");
}

// Shares its number with the error above, so the code alone does not tell the two apart; the
// severity does.
Diagnostic missing_metadata(Span at, std::string_view key) {
  return Diagnostic::warning(DiagCode{601}, fill("token construct missing `{}` metadata — using default", {key}), at);
}

Diagnostic shadowed_by_user(Span at, std::string_view function) {
  return Diagnostic::warning(
      DiagCode{602},
      fill("synthesized `{}` skipped — user's declaration shadows it; verify it conforms to the standard signature",
           {function}),
      at);
}

Diagnostic synthesis_not_implemented(Span at, std::string_view kind) {
  return Diagnostic::warning(
      DiagCode{606},
      fill("{} standard-interface synthesis not yet implemented — passing construct through unchanged", {kind}), at);
}

Diagnostic unusual_decimals(Span at, u128 decimals) {
  return Diagnostic::warning(DiagCode{609},
                             fill("decimals = {} is unusual (expected 0..=18)", {u128_to_string(decimals)}), at);
}

Diagnostic empty_symbol(Span at) {
  return Diagnostic::warning(DiagCode{610}, "token `symbol` is empty — wallets may display as \"Unknown\"", at);
}

// Also covers a threshold of 0 when guardians are declared, which is why the text gives both
// bounds.
Diagnostic threshold_exceeds_guardians(Span at, u128 threshold, u128 guardians) {
  return Diagnostic::error(DiagCode{611},
                           fill("ceremony `threshold` = {} is invalid; it must satisfy 1 <= threshold <= guardians ({})",
                                {u128_to_string(threshold), u128_to_string(guardians)}),
                           at)
      .with_help(std::string(kThresholdHelp));
}

Diagnostic threshold_below_one(Span at, u128 threshold) {
  return Diagnostic::error(DiagCode{611},
                           fill("ceremony `threshold` = {} is invalid; it must be at least 1", {u128_to_string(threshold)}),
                           at)
      .with_help(std::string(kThresholdHelp));
}

// `what` is the kind of declaration and appears in message and help alike: with "event" the help
// ends in "give your event another name".
Diagnostic nonstandard_shape(Span at, std::string_view what, std::string_view name, std::string_view standard,
                             std::string_view shape, std::string_view declared) {
  return Diagnostic::error(DiagCode{612},
                           fill("{} `{}` is declared as `{}`, but {} needs `{}`", {what, name, declared, standard, shape}),
                           at)
      .with_help(fill("declare it as `{}`, or give your {} another name", {shape, what}));
}

// `expected` may list several overloads. It then brings its own inner backticks, and the pair in
// the text closes the outer ends.
Diagnostic nonstandard_function(Span at, std::string_view name, std::string_view standard, std::string_view expected,
                                std::string_view declared) {
  return Diagnostic::error(DiagCode{612},
                           fill("function `{}` is declared as `{}`, but {} needs `{}`", {name, declared, standard, expected}),
                           at)
      .with_help(fill("give it the parameters of `{}`, or give your function another name", {expected}));
}

// `owner_desc` is set in without backticks because it is a phrase that already quotes the
// signature.
Diagnostic getter_name_taken(Span at, std::string_view field, std::string_view owner_desc) {
  return Diagnostic::warning(
             DiagCode{613},
             fill("public field `{}` gets no getter: the name is taken by {}", {field, owner_desc}), at)
      .with_help("rename the field to read it through its own getter");
}

// The bound is that of a `uint8`: 255 is the last value that fits, and 256 does not.
Diagnostic decimals_too_large(Span at, u128 decimals) {
  return Diagnostic::error(DiagCode{614},
                           fill("decimals = {} does not fit the standard's `uint8`", {u128_to_string(decimals)}), at)
      .with_help("use a value from 0 to 255 (18 is usual)");
}

}  // namespace zerlinth::stdlib::diag
