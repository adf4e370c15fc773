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

// One function a standard synthesizes: its name and canonical signature ("transfer(address,
// uint256)" without spaces); an empty signature is checked by name only. A name may appear
// twice, once per overload.
struct StandardFunction {
  std::string_view name;
  std::string_view signature;
};

// The synthesized names the user's own functions already bear, checked in the order of
// `functions` before a synthesizer adds anything. A user function of such a name whose
// signature is none of the standard's is error E612 at its name, whatever `permissive` says.
// Otherwise, with `permissive` off the first such name is error E601 and the result is empty:
// the synthesizer must add nothing. With it on, each such name is warning E602. Every name the
// user bears comes back in the set, for the synthesizer to skip.
std::optional<std::set<std::string, std::less<>>> resolve_conflicts(const ir::IrModule& module,
                                                                    std::span<const StandardFunction> functions,
                                                                    std::string_view standard, bool permissive,
                                                                    std::vector<zerlinth::diag::Diagnostic>& out);

// How a synthesizer adds its functions: one whose name the user's own function bears (a name
// `resolve_conflicts` returned) is skipped, and the module's list of functions is sized once
// for every function of the standard, so that it does not grow by doubling.
class FunctionAdder {
 public:
  FunctionAdder(ir::IrModule& module, std::size_t count, const std::set<std::string, std::less<>>& shadowed)
      : module_(module), shadowed_(shadowed) {
    module.functions.reserve(module.functions.size() + count);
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
