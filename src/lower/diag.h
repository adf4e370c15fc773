#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"

// Every diagnostic the lowering can report, one builder per kind.
namespace zerlinth::lower::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// What a call that cannot be compiled calls.
enum class UncallableForm : std::uint8_t {
  Action,               // an action, which only a transaction starts
  Reveal,               // a reveal, which decrypts for a caller outside the contract
  SelectiveDisclosure,  // a selective disclosure
  Other,                // anything else that is no view, built-in or external function
};
// E403: a call that is none of the supported forms; `name` is the callee as written, empty
// when it is no plain name.
Diagnostic user_call_unsupported(Span at, UncallableForm form, std::string_view name);
// E404: a lambda outside the places that take one.
Diagnostic lambda_unsupported(Span at);
// E416: a selective disclosure, which has no lowering yet.
Diagnostic selective_disclosure_deferred(Span at);
// E421: an access check that cannot be enforced, so the function would revert on every call;
// `what` names the principal ("`only owner` (no `field owner` declared)"), `instead` what to
// write.
Diagnostic fail_closed_guard(Span at, std::string_view what, std::string_view instead);
// E422: a malformed `@slot(...)`; `reason` says what is wrong.
Diagnostic invalid_slot(Span at, std::string_view reason);
// E424: `sqrt`, which has no lowering.
Diagnostic stdlib_math_unimplemented(Span at, std::string_view name);
// E424: a standard-library call (`Crypto.sha256`, `decode`) without a lowering; `instead` is
// what to write for now.
Diagnostic stdlib_call_unimplemented(Span at, std::string_view call, std::string_view instead);
// E443: a test-only function (`Testing.deploy`, `expect_revert`) outside a test construct.
Diagnostic test_only_call(Span at, std::string_view call);
// E425: `len`, `keys`, `length` or `values` of a map; `map` is the map as written (its name).
Diagnostic map_introspection_unimplemented(Span at, std::string_view map, std::string_view name);
// E426: `in` over a list whose elements cannot be compared by value (structs, lists, ciphertexts).
Diagnostic membership_unimplemented(Span at);
// E427: `argmax` or `argmin` of a map.
Diagnostic map_arg_reduction_unimplemented(Span at, std::string_view map, std::string_view name);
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
// The statements and expressions the lowering has no instructions for.
enum class UnsupportedForm : std::uint8_t {
  Delete,           // `delete target` of a whole map
  DeleteTooLarge,   // `delete target` of a struct of more than a thousand members
  Discard,          // `discard target`
};
// E439: a `version` block with declarations, or a `migrate` (`what` is the keyword), which
// this release has no upgrade model to compile.
Diagnostic upgrade_unsupported(Span at, std::string_view what);
// E432: a form the lowering cannot compile, at its span. Compiling it to nothing (or to a
// zero) would give a contract that skips what the program says.
Diagnostic unsupported_form(Span at, UnsupportedForm kind);
// E433 (warning): a statement after `return` or `revert_with` (or after an `if` whose arms
// all leave the function), at the first such statement.
Diagnostic unreachable_code(Span at);
// E434: a built-in word used as a value where it has none (`owner` without an `owner`
// field, `admin`, `parties`, `this_chain`, ...); `declare` is the declaration that gives it one,
// when there is such a declaration.
Diagnostic builtin_without_value(Span at, std::string_view name, std::optional<std::string_view> declare);
// E435: `opens_at`, `closes_at` or `opened_at`, which no declaration gives a value yet.
Diagnostic schedule_word_without_value(Span at, std::string_view name);
// E436: a field initialiser the constructor cannot evaluate; `reason` says why.
Diagnostic initialiser_not_evaluable(Span at, std::string_view field, std::string_view reason);
// E437: a read of a `catch` binding, whose text (why the body failed) is not kept yet.
Diagnostic catch_binding_without_value(Span at, std::string_view name);
// E437: a local of the action that a `try_action` body reads but cannot receive (no ABI
// encoding); also `msg.data` in the body, which would be the inner call's.
Diagnostic try_local_not_passed(Span at, std::string_view name);
// E437: a local of the action that is no word and that a `try_action` body assigns.
Diagnostic try_local_not_returned(Span at, std::string_view name);
// E438: a negative constant, which no amount, time or duration can hold.
Diagnostic negative_constant(Span at);
// E530: a call of an external function whose parameter or result type has no call encoding
// yet; `function` is `Contract.function`, `type` the type written.
Diagnostic external_type_unencodable(Span at, std::string_view function, std::string_view type);
// E850 (warning): an action annotation that is not a known name, with a suggested spelling.
Diagnostic unknown_annotation(Span at, std::string_view name, const std::optional<std::string>& suggestion);
// E441: a view whose call reaches the view itself again, directly (`through` empty) or
// through the views named in `through`, in calling order. It would be compiled into itself
// without end.
Diagnostic view_calls_itself(Span at, std::string_view view, const std::vector<std::string>& through);
// E441: a call of `view` whose views, compiled into the caller, nest deeper or grow larger
// than one function can hold.
Diagnostic view_calls_too_large(Span at, std::string_view view);

// Why a statement inside an arm of `encrypted_when` cannot follow the encrypted condition.
// Both arms always run, one after the other; only stores of encrypted values and encrypted
// locals are chosen by the condition.
enum class EncryptedArmRefusal : std::uint8_t {
  Effect,           // an effect seen outside the contract's encrypted state (`emit`, a call)
  PlaintextTarget,  // an assignment to a plaintext field, entry or local
  Reverts,          // a plaintext operation that can revert (checked arithmetic, a list index)
};
// E442: `what` (the form as written, "`emit`", "`+` on plaintext values") inside an arm of
// `encrypted_when`, which selection cannot make conditional.
Diagnostic encrypted_arm_refused(Span at, EncryptedArmRefusal kind, std::string_view what);

// E440: `match` on a value that is not a choice (`ty` is its rendered type).
Diagnostic match_not_on_choice(Span at, std::string_view ty);
// E440: a `match` on a choice whose arms do not name the `missing` variants; with none
// missing, a `match` expression without arms over a choice without values.
Diagnostic match_missing_variants(Span at, const std::vector<std::string>& missing);
// E440: an arm pattern of a `match` on a choice that is no variant written as text.
Diagnostic match_arm_not_variant(Span at);
// E440: a second arm for the same variant, which could never run.
Diagnostic match_variant_repeated(Span at, std::string_view variant);

}  // namespace zerlinth::lower::diag
