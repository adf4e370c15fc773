#pragma once

#include "ir/function.h"

namespace zerlinth::opt::cse {

// Within each block, replaces the result of an instruction by that of an earlier one with
// the same opcode (payload included), the same operands in the same order, the same result
// type and domain and the same standard-library call. Only instructions computed from their
// operands or from storage take part: no storage load (that is `sload_coalesce`'s), write,
// call, log, assertion, environment read, refused or opaque instruction. A read of storage
// is reused only while no write, call or refused opcode came between; a raw memory write
// forgets the whole block so far. Operands are compared as the merges already found leave
// them, blocks visited definitions first, so one run merges equal expressions of any depth
// (`(a + b) + c` twice needs no second run). True when a use was rewritten.
bool run_function(ir::IrFunction& function);

}  // namespace zerlinth::opt::cse
