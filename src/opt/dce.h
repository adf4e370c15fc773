#pragma once

#include "ir/function.h"

namespace zerlinth::opt::dce {

// Removes the blocks the entry block cannot reach, then every instruction whose result is
// not live and that `removable_when_unused` allows to go. Live are the parameters, the
// values the terminators and the guards, qualifiers and annotations name, the operands of
// every instruction that stays for its own sake, and whatever a live result is computed
// from. Afterwards each surviving result's `Instr` record names its new position; the
// records of removed results are left as they were and name no instruction (nothing uses
// those values any more). Block parameters and value records are never removed. A function
// without its entry block is left alone. True when anything was removed.
bool run_function(ir::IrFunction& function);

}  // namespace zerlinth::opt::dce
