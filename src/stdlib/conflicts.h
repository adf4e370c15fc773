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

}  // namespace zerlinth::stdlib
