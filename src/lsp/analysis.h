#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "lint/finding.h"
#include "lsp/protocol.h"

namespace zerlinth::lsp {

// The complete list the server publishes for `text`: the compiler's diagnostics in stage
// order, followed by the lint's findings when the compile reported no error.
std::vector<protocol::Diagnostic> analyze(std::string_view text);

// One compiler diagnostic as the editor sees it (source "zerlinth", code "E005").
protocol::Diagnostic diag_to_lsp(const diag::Diagnostic& diagnostic, std::string_view text);

// One lint finding as the editor sees it (source "zerlinth-lint", code "C001").
protocol::Diagnostic finding_to_lsp(const lint::Finding& finding, std::string_view text);

// Byte offsets to a line/UTF-16 range; each offset is clamped to the text first.
protocol::Range span_to_range(std::uint32_t start, std::uint32_t end, std::string_view text);

// The ranges of many byte spans in one pass over the text; each the same as span_to_range's.
std::vector<protocol::Range> spans_to_ranges(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans,
                                             std::string_view text);

// A line/UTF-16 position to a byte offset, clamped to the end of its line or of the text.
std::uint32_t position_to_byte_offset(std::string_view text, std::uint32_t line, std::uint32_t character);

}  // namespace zerlinth::lsp
