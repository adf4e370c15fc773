#pragma once

#include <set>
#include <string>
#include <string_view>

namespace zerlinth::lint {

// The codes named by `@allow(CODE)` markers anywhere in `text` (comments and strings
// included). Only a marker's first comma-separated entry counts, trimmed of Unicode white
// space; codes compare case-sensitively and silence the whole file.
std::set<std::string, std::less<>> parse_suppressions(std::string_view text);

}  // namespace zerlinth::lint
