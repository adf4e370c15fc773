#pragma once

#include <cstddef>
#include <set>
#include <unordered_map>
#include <vector>

#include "ir/block.h"
#include "ir/function.h"
#include "ir/value_map.h"
#include "ir/id.h"
#include "ir/instr.h"
#include "ir/opcode.h"

namespace zerlinth::lint {

// The successor blocks of `terminator`: the target of a jump; then and else of a branch;
// then, else and merge of an encrypted branch; none for the others.
std::vector<ir::BlockId> terminator_targets(const ir::Terminator& terminator);

// The positions, in `function.blocks`, of the blocks that lie on a cycle of the control-flow
// graph reachable from the entry block. Targets naming no block are ignored.
std::set<std::size_t> loop_blocks(const ir::IrFunction& function);

// The instruction that defines each value of a function; values defined otherwise
// (parameters, constants, block parameters) are absent. Should a hand-built function define
// a value twice, the first definition in block and instruction order counts. The pointers
// stay valid as long as the function does.
using ValueSources = ir::ValueMap<const ir::Instr*>;
ValueSources value_sources(const ir::IrFunction& function);

// A test on an opcode, for `val_or_operand_from_opcode`.
using OpcodePredicate = bool (*)(const ir::Opcode& opcode);

// True when `value` is the result of an instruction whose opcode satisfies `predicate`, or of
// an instruction one of whose operands is. It looks one level deep only.
bool val_or_operand_from_opcode(const ValueSources& sources, ir::Value value, OpcodePredicate predicate);

}  // namespace zerlinth::lint
