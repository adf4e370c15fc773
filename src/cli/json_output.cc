/*
 * Renders one report as a JSON diagnostic on a single line, with byte offsets turned into
 * zero-based lines and UTF-16 columns through SourceIndex.
 */
#include "cli/json_output.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zerlinth::cli {
namespace {

using Json = nlohmann::ordered_json;

int lsp_severity(Level level) {
  switch (level) {
    case Level::Error:
      return 1;
    case Level::Warning:
      return 2;
    case Level::Info:
      // The protocol calls 4 a hint; its information level, 3, is not used here.
      return 4;
  }
  return 1;
}

Json lsp_position(const TextPosition& position) {
  return Json{{"line", position.line}, {"character", position.utf16_column}};
}

}  // namespace

std::string render_json(const Report& report, std::string_view path, const SourceIndex& index) {
  TextPosition start = index.position(report.span.start, Snap::Down);
  // The max keeps a reversed span from ending before it starts. Start snaps down and end snaps up,
  // so a span that cuts into a character covers all of it.
  TextPosition end = index.position(std::max(report.span.start, report.span.end), Snap::Up);
  Json object{
      {"path", std::string(path)},
      {"range", Json{{"start", lsp_position(start)}, {"end", lsp_position(end)}}},
      {"severity", lsp_severity(report.level)},
      {"code", report.code},
      {"source", std::string(report.source)},
      {"message", message_with_help(report)},
  };
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace zerlinth::cli
