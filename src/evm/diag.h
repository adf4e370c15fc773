#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "diag/diagnostic.h"
#include "ir/opcode.h"

// Every diagnostic the EVM back end can report, one builder per kind. E423 (two fields in one
// slot) is built by the IR stage's `slot_annotation_conflict`, which the back end reports.
namespace zerlinth::evm::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E518: an `only` guard on a built-in predicate that has no real check in the generated code;
// `predicate` is the predicate's name as written after `only`.
Diagnostic unlowered_builtin_predicate(Span at, std::string_view predicate);
// E520: a cryptographic opcode without a method on the version 0.9 helper contract, built for
// a target other than `mockchain`; `opcode` is the opcode's stable name.
Diagnostic no_helper_method(Span at, std::string_view opcode, std::string_view target);

// E504 (warning): a runtime past 20 KB, approaching the EIP-170 limit.
Diagnostic runtime_near_limit(Span at, std::uint32_t size);
// E505: a `pq_key` parameter or result, which the ABI encodes as dynamic `bytes`.
Diagnostic pq_key_position(Span at, std::string_view function);
// E505: a struct or choice parameter or result, which the ABI encodes as dynamic `bytes`.
Diagnostic unknown_type_position(Span at, std::string_view function);
// E506: two functions whose selectors coincide; `first` sorts before `second`.
Diagnostic selector_collision(Span at, std::string_view first, std::string_view second);
// E507: a runtime larger than the configured limit.
Diagnostic runtime_over_limit(Span at, std::uint32_t size, std::uint32_t limit);
// E507 (warning): a returned value of a dynamic type, encoded as one raw word; `ty` is the
// type's debug form.
Diagnostic raw_word_return(Span at, std::string_view ty);
// E508 (warning): an `only caller` guard, which restricts nothing.
Diagnostic only_caller_no_op(Span at);
// E512: an event with more than three indexed parameters.
Diagnostic too_many_indexed(Span at, std::string_view event, std::size_t count);
// E515: a label referenced in the code but defined nowhere.
Diagnostic unresolved_label(Span at, std::string_view label);
// What the user wrote, in their words, for an opcode without a lowering ("a priority queue").
std::string_view construct_words(ir::Opcode::Kind kind);
// E516: an operation this release cannot lower to its meaning, named in the user's words.
// E516 in the user's words: `words` names what they wrote ("a copy of a value holding a map").
Diagnostic construct_unlowered(Span at, std::string_view words);
Diagnostic no_evm_lowering(Span at, ir::Opcode::Kind kind);
// E517: a delay-locked action.
Diagnostic vdf_locked_unlowered(Span at);
// E519: division or remainder by the literal 0; `word` is "division" or "remainder".
Diagnostic literal_zero_divisor(Span at, std::string_view word);
// E521: a returned text constant longer than one word.
Diagnostic text_return_too_long(Span at, std::size_t length);
// E523: a native transfer with a source operand.
Diagnostic transfer_from_unlowered(Span at);
// E524: a comparison, hash, map key, event, error or call argument that is a text or byte
// string other than a hex constant, which the generated code never holds in memory; `opcode`
// names the operation.
Diagnostic unmaterialized_operand(Span at, std::string_view opcode);
// E524: `what` (in the user's words) needs a text or byte string where this release holds only words.
Diagnostic byte_string_unsupported(Span at, std::string_view what);
// E525: a hex constant longer than the 32 bytes one PUSH holds.
Diagnostic constant_too_long(Span at, std::size_t length);
// E528: a branch on an encrypted condition, which the EVM cannot decide.
Diagnostic encrypted_branch(Span at);
// E527: code so long that jump destinations lie beyond the 16-bit jump offsets; one report
// names the first such `label` and counts the `more` that follow it.
Diagnostic code_too_long_for_jumps(Span at, std::string_view label, std::size_t more);
// E529: a plaintext arithmetic, comparison or logic operation with an encrypted operand;
// `opcode` names the operation.
Diagnostic plaintext_op_on_ciphertext(Span at, std::string_view opcode);

}  // namespace zerlinth::evm::diag
