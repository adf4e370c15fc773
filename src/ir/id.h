#pragma once

#include <string>

#include "support/id.h"

namespace zerlinth::ir {

struct ValueTag {};
struct BlockTag {};
struct GlobalTag {};
struct StructTypeTag {};

// One SSA value of one function, numbered per function from 0 in creation order.
using Value = Id<ValueTag>;
// One block of one function; the entry block is 0. Find blocks by id, never by position.
using BlockId = Id<BlockTag>;
// One storage field: its position in `IrModule::fields`.
using GlobalId = Id<GlobalTag>;
// One struct or credential: its position in `IrModule::structs`.
using StructTypeId = Id<StructTypeTag>;

// Debug forms: "GlobalId(3)", "StructTypeId(0)"; values and blocks print as "v3" and "b3".
inline std::string to_string(GlobalId id) { return "GlobalId(" + std::to_string(id.index) + ")"; }
inline std::string to_string(StructTypeId id) { return "StructTypeId(" + std::to_string(id.index) + ")"; }
inline std::string to_string(Value value) { return "v" + std::to_string(value.index); }
inline std::string to_string(BlockId block) { return "b" + std::to_string(block.index); }

}  // namespace zerlinth::ir
