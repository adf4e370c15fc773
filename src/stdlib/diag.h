#pragma once

#include <string_view>

#include "diag/diagnostic.h"
#include "support/u128.h"

// Every diagnostic the standard-interface synthesis can report, one builder per kind. All of
// them carry the construct's span.
namespace zerlinth::stdlib::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E601 (error): a user function bears a synthesized name and permissive mode is off; the
// synthesizer adds nothing.
Diagnostic conflicts_with_synthesis(Span at, std::string_view function);
// E601 (warning): `symbol` or `decimals` metadata absent or of the wrong form.
Diagnostic missing_metadata(Span at, std::string_view key);
// E602 (warning): a synthesized function skipped because the user declared one of that name.
Diagnostic shadowed_by_user(Span at, std::string_view function);
// E606 (warning): a construct kind with no synthesizer, or whose synthesizer is switched off;
// `kind` is the construct keyword ("ballot").
Diagnostic synthesis_not_implemented(Span at, std::string_view kind);
// E609 (warning): ERC-20 `decimals` above 30.
Diagnostic unusual_decimals(Span at, u128 decimals);
// E610 (warning): the resolved token symbol is empty.
Diagnostic empty_symbol(Span at);
// E611 (error): a ceremony threshold outside 1..=guardians.
Diagnostic threshold_exceeds_guardians(Span at, u128 threshold, u128 guardians);
// E611 (error): a ceremony threshold of 0 where no guardian count is declared.
Diagnostic threshold_below_one(Span at, u128 threshold);

// E612 (error, at the user's declaration): an event or error of a name the standard uses, with
// another shape than the standard's; `shape` is the standard's signature.
Diagnostic nonstandard_shape(Span at, std::string_view what, std::string_view name, std::string_view standard,
                             std::string_view shape, std::string_view declared);
// E612 (error, at the function's name): a user function bears the name of a function the
// standard synthesizes, with another canonical signature.
Diagnostic nonstandard_function(Span at, std::string_view name, std::string_view standard, std::string_view expected,
                                std::string_view declared);
// E613 (warning, at the field): a public field gets no getter because a function of its name
// exists; `owner_desc` names that function ("the synthesized `owner()`").
Diagnostic getter_name_taken(Span at, std::string_view field, std::string_view owner_desc);
// E614 (error): token `decimals` above 255, which no `uint8` holds.
Diagnostic decimals_too_large(Span at, u128 decimals);

}  // namespace zerlinth::stdlib::diag
