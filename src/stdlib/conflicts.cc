/*
 * Finds which functions of a standard the program already declares, and decides whether synthesis
 * may go on. A first pass records one declaration per listed name, and a second compares its
 * signature with every listed overload of that name. Mismatches are held back and reported after
 * the shadowing warnings, and a refusal comes last.
 */
#include "stdlib/conflicts.h"

#include "stdlib/diag.h"
#include "stdlib/surface.h"

namespace zerlinth::stdlib {

std::optional<std::set<std::string, std::less<>>> resolve_conflicts(const ir::IrModule& module,
                                                                    std::span<const StandardFunction> functions,
                                                                    std::string_view standard, bool permissive,
                                                                    std::vector<zerlinth::diag::Diagnostic>& out) {
  // One pass over the program's functions against the short list: this is the only part of
  // synthesis that grows with the program. A name counts once however many overloads it has.
  std::vector<const ir::IrFunction*> declared(functions.size(), nullptr);
  for (const ir::IrFunction& function : module.functions) {
    for (std::size_t i = 0; i < functions.size(); ++i) {
      if (function.name.name != functions[i].name) continue;
      // The first declaration stands for all overloads of its name. A name listed twice is
      // recorded only at its first row, because the search stops there, so it is reported once.
      if (declared[i] == nullptr) declared[i] = &function;
      break;
    }
  }

  std::set<std::string, std::less<>> shadowed;
  std::vector<zerlinth::diag::Diagnostic> misshapen;
  std::optional<std::string_view> refused;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    if (declared[i] == nullptr) continue;
    std::string_view name = functions[i].name;
    std::string signature = signature_of(*declared[i]);
    bool checked = false;
    bool matches = false;
    for (const StandardFunction& candidate : functions) {
      if (candidate.name != name || candidate.signature.empty()) continue;
      checked = true;
      matches = matches || candidate.signature == signature;
    }
    shadowed.insert(std::string(name));
    if (checked && !matches) {
      std::string expected;
      for (const StandardFunction& candidate : functions) {
        if (candidate.name != name) continue;
        // The message supplies the outer backticks, so two overloads `f(a)` and `f(b)` are joined
        // to read as two quoted signatures.
        if (!expected.empty()) expected += "` or `";
        expected += candidate.signature;
      }
      misshapen.push_back(diag::nonstandard_function(declared[i]->name.span, name, standard, expected, signature));
      continue;
    }
    // The loop goes on after a refusal, so that later mismatches are still reported.
    if (refused) continue;
    if (!permissive) {
      refused = name;
      continue;
    }
    out.push_back(diag::shadowed_by_user(module.span, name));
  }
  out.insert(out.end(), misshapen.begin(), misshapen.end());
  if (refused) {
    out.push_back(diag::conflicts_with_synthesis(module.span, *refused));
    return std::nullopt;
  }
  return shadowed;
}

}  // namespace zerlinth::stdlib
