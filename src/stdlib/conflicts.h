#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"

namespace zerlinth::stdlib {

// The synthesized names the user's own functions already bear, checked in the order of
// `names` before a synthesizer adds anything. With `permissive` off the first such name is
// error E601 and the result is empty: the synthesizer must add nothing. With it on, each such
// name is warning E602 and comes back in the set, for the synthesizer to skip.
std::optional<std::set<std::string, std::less<>>> resolve_conflicts(const ir::IrModule& module,
                                                                    std::span<const std::string_view> names,
                                                                    bool permissive,
                                                                    std::vector<zerlinth::diag::Diagnostic>& out);

// How a synthesizer adds its functions: one whose name the user's own function bears (a name
// `resolve_conflicts` returned) is skipped, and the module's list of functions is sized once
// for every name of the standard, so that it does not grow by doubling.
class FunctionAdder {
 public:
  FunctionAdder(ir::IrModule& module, std::span<const std::string_view> names,
                const std::set<std::string, std::less<>>& shadowed)
      : module_(module), shadowed_(shadowed) {
    module.functions.reserve(module.functions.size() + names.size());
  }
  // Appends `build()` unless `name` is shadowed; `build` runs only when it is not.
  template <class Build>
  void operator()(std::string_view name, Build build) {
    if (!shadowed_.contains(name)) module_.functions.push_back(build());
  }

 private:
  ir::IrModule& module_;
  const std::set<std::string, std::less<>>& shadowed_;
};

}  // namespace zerlinth::stdlib
