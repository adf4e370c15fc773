#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "driver/driver.h"
#include "ir/module.h"
#include "stdlib/options.h"
#include "stdlib/synthesize.h"

namespace zerlinth::stdlib::testing {

// A source lowered by the driver, before and after synthesis.
struct Synthesized {
  ir::IrModule lowered;
  ir::IrModule module;
  std::vector<zerlinth::diag::Diagnostic> diagnostics;
};

// Lowers `text` (which must compile without error) and runs `lower_stdlib` over it.
inline std::optional<Synthesized> synthesize_source(std::string_view text,
                                                    const StdlibOptions& options = StdlibOptions::deep_check()) {
  auto lowered = driver::compile_to_ir(text, zerlinth::diag::SourceId{0});
  auto* module = std::get_if<ir::IrModule>(&lowered);
  if (module == nullptr) {
    ADD_FAILURE() << "the source does not lower: " << std::get<std::vector<zerlinth::diag::Diagnostic>>(lowered).front();
    return std::nullopt;
  }
  auto [synthesized, diagnostics] = lower_stdlib(*module, options);
  return Synthesized{std::move(*module), std::move(synthesized), std::move(diagnostics)};
}

// The names of the module's functions, in order.
inline std::vector<std::string> function_names(const ir::IrModule& module) {
  std::vector<std::string> out;
  for (const ir::IrFunction& function : module.functions) out.push_back(function.name.name);
  return out;
}

// The function named `name`, or null.
inline const ir::IrFunction* function_named(const ir::IrModule& module, std::string_view name) {
  for (const ir::IrFunction& function : module.functions) {
    if (function.name.name == name) return &function;
  }
  return nullptr;
}

// "E601 warning: message" per diagnostic, for comparing whole lists.
inline std::vector<std::string> described(const std::vector<zerlinth::diag::Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const auto& d : diagnostics) {
    out.push_back(zerlinth::diag::to_string(d.code) + (d.is_error() ? " error: " : " warning: ") + d.message);
  }
  return out;
}

}  // namespace zerlinth::stdlib::testing
