#pragma once

#include <cstdint>
#include <string_view>

#include "diag/diagnostic.h"

// Every diagnostic the privacy analysis can report, one builder per problem kind. Several
// codes name both an error and a warning; each builder fixes its severity and text together.
namespace zerlinth::privacy::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E301: an encrypted value assigned to a plaintext place.
Diagnostic encrypted_into_plaintext(Span at);
// E301 warning: a body-less reveal of a field that is not encrypted.
Diagnostic plaintext_field_reveal(Span at);
// E302: a view whose body is encrypted.
Diagnostic encrypted_view_body(Span at);
// E302 warning: `revert_with` carrying plaintext arguments out of an encrypted branch.
Diagnostic revert_with_params_in_branch(Span at);
// E303: a reveal block with an encrypted body and no `to` recipient.
Diagnostic reveal_without_recipient(Span at);
// E303 warning: an `emit` of plaintext arguments inside an encrypted branch.
Diagnostic emit_in_branch(Span at);
// E304: `proof_payload` where the action has no `verified_by` qualifier.
Diagnostic proof_payload_outside_verified(Span at);
// E304 warning: `transfer` inside an encrypted branch.
Diagnostic transfer_in_branch(Span at);
// E305: `destroy` or `freeze` called outside the destruction handler.
Diagnostic destruction_outside_on_destroy(Span at, std::string_view callee);
// E305 warning: an action with more encrypted branches than the limit.
Diagnostic too_many_encrypted_branches(Span at, std::uint32_t count);
// E306: an encrypted `revert_with` argument inside an encrypted branch.
Diagnostic encrypted_revert_param(Span at);
// E306 warning: an `encrypted_when` whose condition is plaintext.
Diagnostic plaintext_encrypted_when(Span at);
// E307: an `emit` with an encrypted argument inside an encrypted branch.
Diagnostic encrypted_emit_in_branch(Span at);
// E308: a selective disclosure whose body is not a `bool`.
Diagnostic disclosure_not_bool(Span at);
// E309: a ceremony without a destruction handler.
Diagnostic ceremony_without_on_destroy(Span at, std::string_view construct);
// E309 warning: a ceremony whose destruction handlers never call `destroy` or `freeze`.
Diagnostic resurrectable_ceremony(Span at);

}  // namespace zerlinth::privacy::diag
