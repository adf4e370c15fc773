#pragma once

#include <string>
#include <string_view>

namespace zerlinth::lint {

// `text` with the ASCII capitals lowered; every other byte is kept.
inline std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace zerlinth::lint
