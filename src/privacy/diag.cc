/*
 * Turns each privacy finding into a finished diagnostic: the caller passes a span, and sometimes a
 * name or a count, and gets back a value with its code, severity and text set. The builders keep
 * no state and record nothing; the analyzer appends what it gets through `report`. A number shared
 * by an error and a warning, such as 301, stands for two different findings, so a code without its
 * severity does not identify the problem.
 */
#include "privacy/diag.h"

#include <string>
#include <utility>

#include "support/fill.h"

namespace zerlinth::privacy::diag {
namespace {

using zerlinth::diag::DiagCode;

Diagnostic error(std::uint32_t code, std::string message, Span at) {
  return Diagnostic::error(DiagCode{code}, std::move(message), at);
}

Diagnostic warning(std::uint32_t code, std::string message, Span at) {
  return Diagnostic::warning(DiagCode{code}, std::move(message), at);
}

}  // namespace

Diagnostic encrypted_into_plaintext(Span at) {
  return error(301, "cannot assign an encrypted value to a plaintext target without a `reveal`", at)
      .with_help("use `reveal` to authorize decryption, or change the target to `encrypted`");
}

Diagnostic plaintext_field_reveal(Span at) {
  return warning(301, "revealing a plaintext field has no effect; consider using `view` instead", at);
}

Diagnostic encrypted_view_body(Span at) {
  return error(302, "view bodies must return plaintext; found encrypted value", at)
      .with_help("use `reveal` instead of `view` when the value must be decrypted at read time");
}

Diagnostic revert_with_params_in_branch(Span at) {
  return warning(
      302, "`revert_with` inside an encrypted branch should be parameter-free to minimize information leakage", at);
}

Diagnostic reveal_without_recipient(Span at) {
  return error(303, "reveal block form crossing the encrypted boundary must declare `to <principal>`", at)
      .with_help("add `to owner`, `to caller`, `to parties`, or `to <address_expr>`");
}

Diagnostic emit_in_branch(Span at) {
  return warning(303, "emitting an event inside an encrypted branch signals branch traversal to observers", at);
}

Diagnostic proof_payload_outside_verified(Span at) {
  return error(304, "`proof_payload` is only available inside an action qualified with `verified_by(...)`", at);
}

Diagnostic transfer_in_branch(Span at) {
  return warning(304, "`transfer` inside an encrypted branch reveals the branch outcome via observable state change",
                 at);
}

Diagnostic destruction_outside_on_destroy(Span at, std::string_view callee) {
  return error(305, fill("`{}` may only be called inside an `on_destroy` block", {callee}), at);
}

// The count is turned into text before it fills the slot; that temporary string lives until the
// end of the whole expression, so it outlasts the call to `fill`.
Diagnostic too_many_encrypted_branches(Span at, std::uint32_t count) {
  return warning(
      305,
      fill("this action performs {} encrypted comparisons; each leaks one bit of information", {std::to_string(count)}),
      at);
}

Diagnostic encrypted_revert_param(Span at) {
  return error(306, "encrypted value used as a `revert_with` parameter would leak plaintext after decryption", at)
      .with_help("use a parameter-free error variant, or compute the revert condition outside the encrypted branch");
}

Diagnostic plaintext_encrypted_when(Span at) {
  return warning(306, "`encrypted_when` condition is already plaintext; use `if` instead", at);
}

// The stricter partner of `emit_in_branch`: there only the event's appearance tells something,
// here its argument does too, so this one is an error.
Diagnostic encrypted_emit_in_branch(Span at) {
  return error(307, "emitting an encrypted value inside an `encrypted_when` branch would leak plaintext", at);
}

Diagnostic disclosure_not_bool(Span at) {
  return error(308, "selective_disclosure body must evaluate to `bool`", at);
}

// The pattern also holds the literal text `{ ... }`, so it relies on `fill` treating only the
// adjacent pair `{}` as a slot.
Diagnostic ceremony_without_on_destroy(Span at, std::string_view construct) {
  return error(309, fill("ceremony `{}` must declare an `on_destroy { ... }` block", {construct}), at);
}

// `check_ceremony` passes the first handler's span even if there are several, and one qualifying
// call in one of them prevents the warning. A `destroy()` inside a loop does not qualify.
Diagnostic resurrectable_ceremony(Span at) {
  return warning(
      309, "ceremony `on_destroy` does not call `destroy()` or `freeze()`; the ceremony may be resurrectable", at);
}

}  // namespace zerlinth::privacy::diag
