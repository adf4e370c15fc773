#pragma once

#include <string_view>

namespace zerlinth::lint {

// `text` without its leading characters of the Unicode White_Space property. Bytes that
// are not valid UTF-8 are never white space.
std::string_view trim_unicode_space_start(std::string_view text);
// `text` without its trailing Unicode white space.
std::string_view trim_unicode_space_end(std::string_view text);

}  // namespace zerlinth::lint
