/*
 * Builds the IR stage's errors: each function joins a fixed code, a message and the caller's span,
 * and returns the diagnostic for the caller to report. Values passed to `fill` stand in the order
 * of the message's `{}` places, so rewording a message can mean reordering them.
 */
#include "ir/diag.h"

#include "support/fill.h"

namespace zerlinth::ir::diag {

using zerlinth::diag::DiagCode;

Diagnostic block_has_no_terminator(Span at) {
  return Diagnostic::error(DiagCode{402}, "block has no terminator", at);
}

Diagnostic operand_count_mismatch(Span at, std::string_view opcode, std::uint32_t expected, std::size_t got) {
  return Diagnostic::error(DiagCode{410},
                           fill("opcode `{}` expects {} operand(s), got {}",
                                {opcode, std::to_string(expected), std::to_string(got)}),
                           at);
}

// `problem` finishes the sentence after "that", so it must be a verb phrase such as "does not
// exist".
Diagnostic storage_root_mismatch(Span at, std::string_view opcode, std::string_view problem) {
  return Diagnostic::error(DiagCode{411}, fill("`{}` names a storage field that {}", {opcode, problem}), at);
}

Diagnostic block_argument_mismatch(Span at, std::size_t expected, std::size_t got) {
  return Diagnostic::error(
      DiagCode{405},
      fill("block argument count mismatch: expected {}, got {}", {std::to_string(expected), std::to_string(got)}), at);
}

Diagnostic unknown_merge_block(Span at) {
  return Diagnostic::error(DiagCode{420}, "FheBranch refers to an unknown merge block", at);
}

// `holder` is the field that already has the slot, not the one being refused.
Diagnostic slot_annotation_conflict(std::uint32_t slot, std::string_view holder, Span at) {
  return Diagnostic::error(
      DiagCode{423},
      fill("`@slot({})` conflicts with field `{}` which is already assigned to the same slot", {std::to_string(slot), holder}),
      at);
}

}  // namespace zerlinth::ir::diag
