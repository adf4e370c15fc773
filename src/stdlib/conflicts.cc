#include "stdlib/conflicts.h"

#include "stdlib/diag.h"

namespace zerlinth::stdlib {

std::optional<std::set<std::string, std::less<>>> resolve_conflicts(const ir::IrModule& module,
                                                                    std::span<const std::string_view> names,
                                                                    bool permissive,
                                                                    std::vector<zerlinth::diag::Diagnostic>& out) {
  std::set<std::string, std::less<>> declared;
  for (const ir::IrFunction& function : module.functions) declared.insert(function.name.name);

  std::set<std::string, std::less<>> shadowed;
  for (std::string_view name : names) {
    if (!declared.contains(name)) continue;
    if (!permissive) {
      out.push_back(diag::conflicts_with_synthesis(module.span, name));
      return std::nullopt;
    }
    out.push_back(diag::shadowed_by_user(module.span, name));
    shadowed.insert(std::string(name));
  }
  return shadowed;
}

}  // namespace zerlinth::stdlib
