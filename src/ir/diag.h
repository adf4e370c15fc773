#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diag/diagnostic.h"

// Every diagnostic the IR stage can report (validation and lowering), one builder per kind.
namespace zerlinth::ir::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E402: a function whose entry block is missing; at the function's span.
Diagnostic block_has_no_terminator(Span at);
// E410: an instruction with too few or too many operands; `opcode` is the opcode's debug form.
Diagnostic operand_count_mismatch(Span at, std::string_view opcode, std::uint32_t expected, std::size_t got);
// E405: a jump or branch whose arguments do not match the target's parameters.
Diagnostic block_argument_mismatch(Span at, std::size_t expected, std::size_t got);
// E420: an encrypted branch whose merge block does not exist.
Diagnostic unknown_merge_block(Span at);

// E403: a call that is none of the supported forms.
Diagnostic user_call_unsupported(Span at);
// E404: a lambda outside the places that take one.
Diagnostic lambda_unsupported(Span at);
// E416: a selective disclosure, which has no lowering yet.
Diagnostic selective_disclosure_deferred(Span at);
// E421 (warning): an access check that cannot be enforced, so the function always reverts;
// `what` names the principal ("`only owner` (no `field owner` declared)").
Diagnostic fail_closed_guard(Span at, std::string_view what);
// E422: a malformed `@slot(...)`; `reason` says what is wrong.
Diagnostic invalid_slot(Span at, std::string_view reason);
// E423: two fields given the same explicit slot; reported by the back end.
Diagnostic slot_annotation_conflict(std::uint32_t slot, std::string_view holder, Span at);
// E424: `min`, `max`, `abs`, `pow` or `sqrt`, which have no lowering.
Diagnostic stdlib_math_unimplemented(Span at, std::string_view name);
// E425: `len`, `keys`, `length` or `values` of a map.
Diagnostic map_introspection_unimplemented(Span at, std::string_view name);
// E426: the `in` operator.
Diagnostic membership_unimplemented(Span at);
// E427: `argmax` or `argmin` of a map.
Diagnostic map_arg_reduction_unimplemented(Span at, std::string_view name);
// The assignment targets the lowering cannot store to, each with its own wording.
enum class UnsupportedTarget : std::uint8_t {
  StructFieldMember,  // `spot.y = v`: a member of a storage field of struct type
  MapElementMember,   // `entries[k].key = v`: a member of a map element of struct type
  LocalElement,       // `xs[i] = v`: an element of a local list or map
  LocalStructMember,  // `p.y = v`: a member of a local struct
  NestedIndex,        // `m[a][i] = v`: an element of an element
  Other,              // any other member or element target
};
// E430: an assignment target the lowering has no store for; `root` is the target's first
// name. Without it the write would vanish from the compiled contract.
Diagnostic unsupported_assign_target(Span at, UnsupportedTarget kind, std::string_view root);
// E431: a read of a member of a storage field of struct type (`spot.y`), or of a member of a
// map element of struct type (`entries[a].key`) when `map_element`; `root` is the field.
Diagnostic struct_storage_member_read(Span at, std::string_view root, bool map_element);
// The statements and expressions the lowering has no instructions for.
enum class UnsupportedForm : std::uint8_t {
  Match,            // a `match` statement
  MatchExpression,  // a `match` expression
  Delete,           // `delete target`
  Discard,          // `discard target`
};
// E439: a `version` block with declarations, or a `migrate` (`what` is the keyword), which
// this release has no upgrade model to compile.
Diagnostic upgrade_unsupported(Span at, std::string_view what);
// E432: a form the lowering cannot compile, at its span. Compiling it to nothing (or to a
// zero) would give a contract that skips what the program says.
Diagnostic unsupported_form(Span at, UnsupportedForm kind);
// E850 (warning): an action annotation that is not a known name, with a suggested spelling.
Diagnostic unknown_annotation(Span at, std::string_view name, const std::optional<std::string>& suggestion);

}  // namespace zerlinth::ir::diag
