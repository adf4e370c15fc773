#pragma once

// The back end's entry point; the code generator itself is internal to src/evm.

#include "evm/artifact.h"
#include "evm/config.h"
#include "ir/module.h"

namespace zerlinth::evm {

// Generates, assembles and checks the module's deployment and runtime code. Always returns a
// complete artifact; problems are in its diagnostics.
EvmArtifact codegen_evm(ir::IrModule module, const EvmConfig& config);

}  // namespace zerlinth::evm
