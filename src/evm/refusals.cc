#include "evm/refusals.h"

#include <algorithm>

#include "evm/generator.h"

namespace zerlinth::evm {

std::vector<zerlinth::diag::Diagnostic> refusals(const ir::IrModule& module, const EvmConfig& config) {
  // The emitter decides, so the answer and the code it would build never disagree; the code
  // itself is dropped.
  Codegen codegen(module, config);
  codegen.emit_runtime();
  codegen.emit_constructor(0);
  std::vector<zerlinth::diag::Diagnostic> errors;
  for (zerlinth::diag::Diagnostic& d : codegen.diagnostics) {
    if (d.is_error()) errors.push_back(std::move(d));
  }
  return errors;
}

void add_missing(std::vector<zerlinth::diag::Diagnostic>& reported, const std::vector<zerlinth::diag::Diagnostic>& earlier) {
  const std::size_t before = reported.size();
  for (const zerlinth::diag::Diagnostic& d : earlier) {
    const auto end = reported.begin() + static_cast<std::ptrdiff_t>(before);
    if (std::find(reported.begin(), end, d) == end) reported.push_back(d);
  }
}

}  // namespace zerlinth::evm
