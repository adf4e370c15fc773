#include "stdlib/conflicts.h"

#include "stdlib/diag.h"

namespace zerlinth::stdlib {

std::optional<std::set<std::string, std::less<>>> resolve_conflicts(const ir::IrModule& module,
                                                                    std::span<const std::string_view> names,
                                                                    bool permissive,
                                                                    std::vector<zerlinth::diag::Diagnostic>& out) {
  // One pass over the program's functions against the short list, without copying names:
  // this is the only part of synthesis that grows with the program.
  std::vector<bool> declared(names.size(), false);
  for (const ir::IrFunction& function : module.functions) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (function.name.name == names[i]) declared[i] = true;
    }
  }

  std::set<std::string, std::less<>> shadowed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!declared[i]) continue;
    std::string_view name = names[i];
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
