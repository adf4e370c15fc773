#pragma once

#include <string>
#include <string_view>

namespace zerlinth {

// Appends `text` escaped for the inside of a JSON string, as the JSON library writes it:
// quote and backslash escaped, the control characters with a short form (\b \f \n \r \t) in
// it, the others as \u00xx; every other byte as it is (the caller sees to valid UTF-8).
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace zerlinth
