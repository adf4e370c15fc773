// Source text through the outline, go to definition and hover at every offset.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lsp/analysis.h"
#include "lsp/navigation.h"

// Asks for the outline once, then for definition and hover at each offset of the same front-end
// result, and traps when a definition's span is reversed or a converted offset leaves the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto front = zerlinth::lsp::analyze_front_end(text);
  if (!front) return 0;
  (void)zerlinth::lsp::collect_symbols(front->file(), text);
  // The bound is inclusive so that the position just after the last byte, where a cursor can
  // stand, is tried too: a three-byte text gives offsets 0 to 3.
  for (std::uint32_t offset = 0; offset <= size; ++offset) {
    if (const auto found = zerlinth::lsp::find_definition_at(*front, text, offset)) {
      if (found->first > found->second || found->second > size) __builtin_trap();
    }
    (void)zerlinth::lsp::find_hover_at(*front, text, offset);
    const auto position = zerlinth::lsp::span_to_range(offset, offset, text).start;
    if (zerlinth::lsp::position_to_byte_offset(text, position.line, position.character) > size) __builtin_trap();
  }
  return 0;
}
