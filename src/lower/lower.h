#pragma once

#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "privacy/analyzer.h"

// The lowering from the privacy-checked tree to the IR. Everything else the lowering
// declares is its own (lower/builder.h); the rest of the compiler calls only this.
namespace zerlinth::lower {

// Lowers the privacy-checked tree of one construct to an IR module. Always returns a module,
// possibly partial; problems come back as diagnostics (E403-E439, E530 and E850, all in
// lower/diag.h), never as a throw.
std::pair<ir::IrModule, std::vector<zerlinth::diag::Diagnostic>> build_ir(privacy::PrivacyCheckedFile file);

}  // namespace zerlinth::lower
