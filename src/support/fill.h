#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zerlinth {

// Replaces each "{}" of `pattern`, left to right, by the next of `args`; surplus
// placeholders stay as they are. Diagnostic texts are built with it.
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace zerlinth
