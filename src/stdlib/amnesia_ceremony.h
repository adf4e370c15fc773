#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "stdlib/func_builder.h"

// The key-destruction ("amnesia") ceremony for `ceremony` constructs.
namespace zerlinth::stdlib::amnesia_ceremony {

// Adds the ceremony's four fields, its event `AmnesiaCeremonyDestroyed`, its error
// `CeremonyAlreadyDestroyed` and its eight actions (`setup`, `submit_share`, `finalize`,
// `destroy` and the getters), appending its diagnostics to `out`. A user function bearing one
// of those names shadows it with warning E602 whatever permissive mode says; an invalid
// `threshold` is error E611 and leaves only the fields added.
void synthesize(ir::IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out);

// Reverts unless the stored `phase` field equals `expected`.
void emit_assert_phase_eq(FuncBuilder& fb, const ir::IrModule& module, ir::GlobalId phase, u128 expected);

}  // namespace zerlinth::stdlib::amnesia_ceremony
