#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/function.h"
#include "ir/instr.h"
#include "types/domain.h"
#include "types/ty.h"

namespace zerlinth::opt {

// Value a is to be replaced by value b, for one function; built by a pass, applied once.
using Replacements = std::unordered_map<ir::Value, ir::Value>;

// One more than the largest value number of `function` (0 for a function without values):
// the number its next fresh value takes.
std::uint32_t next_value_number(const ir::IrFunction& function);

// Adds `constant` to `function` as the new value numbered `next` (which is then advanced),
// recording its type, domain and span. A pass takes `next` once from `next_value_number`,
// so that making many constants stays linear in the function's size.
ir::Value fresh_const(ir::IrFunction& function, std::uint32_t& next, ir::IrConstant constant, types::Ty ty,
                      types::PrivacyDomain domain, zerlinth::diag::Span span);

// Rewrites every use of a key of `replacements` in the instructions' operands and the
// terminators (returned value, branch conditions, block and revert arguments) to its mapped
// value, one step and never transitively; true when anything changed. Guards, qualifiers and
// annotations keep the values they name.
bool apply_replacements(ir::IrFunction& function, const Replacements& replacements);

// The values a terminator reads: returned value, branch condition, block and revert arguments.
std::vector<ir::Value> terminator_uses(const ir::Terminator& terminator);

// The positions in `function.blocks` of the blocks reachable from the entry in reverse
// postorder (a block before every block it dominates), then those of the unreachable blocks in
// list order. A pass that walks this order meets a value's definition before its uses.
std::vector<std::size_t> block_order(const ir::IrFunction& function);

// `value` as the last step of `replacements` leaves it: a pass that records its merges as it
// goes reads its operands through this, so one walk finds what is equal at every depth.
inline ir::Value canonical(const Replacements& replacements, ir::Value value) {
  auto found = replacements.find(value);
  return found == replacements.end() ? value : found->second;
}

// The constant `value` stands for, or null when its record is not `Const`.
const ir::IrConstant* constant_of(const ir::IrFunction& function, ir::Value value);

// Points the `Instr` record of every result defined in `block` at the instruction's current
// position; run after instructions were removed so the records name their definers again.
void renumber_definitions(ir::IrFunction& function, const ir::IrBlock& block);

}  // namespace zerlinth::opt
