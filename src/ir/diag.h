#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "diag/diagnostic.h"

// Every diagnostic the IR stage can report: the validator's, and the slot conflict the back end
// finds among the module's fields; one builder per kind. The lowering has its own (lower/diag.h).
namespace zerlinth::ir::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E402: a function whose entry block is missing; at the function's span.
Diagnostic block_has_no_terminator(Span at);
// E410: an instruction with too few or too many operands; `opcode` is the opcode's debug form.
Diagnostic operand_count_mismatch(Span at, std::string_view opcode, std::uint32_t expected, std::size_t got);
// E411: a map or list operation whose recorded storage field does not exist or holds no
// container of its kind; `opcode` is the opcode's debug form.
Diagnostic storage_root_mismatch(Span at, std::string_view opcode, std::string_view problem);
// E405: a jump or branch whose arguments do not match the target's parameters.
Diagnostic block_argument_mismatch(Span at, std::size_t expected, std::size_t got);
// E420: an encrypted branch whose merge block does not exist.
Diagnostic unknown_merge_block(Span at);
// E423: two fields given the same explicit slot; reported by the back end.
Diagnostic slot_annotation_conflict(std::uint32_t slot, std::string_view holder, Span at);

}  // namespace zerlinth::ir::diag
