#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerlinth::resolver {

// The candidate to offer for a misspelled `name`: among candidates longer than two bytes,
// the first one at the smallest Levenshtein distance (counted over Unicode scalar values),
// provided that distance is at most 2. Later candidates win only when strictly closer.
std::optional<std::string> suggest(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace zerlinth::resolver
