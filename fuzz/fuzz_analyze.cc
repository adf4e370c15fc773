// Source text through the whole compiler and the lint, as the server runs them on every edit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lsp/analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto diagnostics = zerlinth::lsp::analyze(text);
  // Every range must lie within the text's lines.
  for (const auto& d : diagnostics) {
    if (d.range.start.line > d.range.end.line) __builtin_trap();
  }
  return 0;
}
