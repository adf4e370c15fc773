#pragma once

#include <string>
#include <string_view>

#include "cli/report.h"
#include "support/source_index.h"

namespace zerlinth::cli {

// One JSON object and a line feed, shaped like the LSP diagnostic the language server
// publishes for `report`, plus the file's path:
// {"path", "range" (0-based lines, characters in UTF-16 units), "severity" (1 error,
// 2 warning, 4 info), "code", "source", "message" (with "\n\nhelp: ..." appended)}.
// Malformed UTF-8 in any text is replaced by U+FFFD.
std::string render_json(const Report& report, std::string_view path, const SourceIndex& index);

}  // namespace zerlinth::cli
