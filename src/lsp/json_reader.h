#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zerlinth::lsp {

// A message body as JSON, read by a fast path for what editors send and by the JSON
// library for anything else; the result is always the library's own: the same value, or
// a discarded value where the library rejects the body.
nlohmann::json read_json(std::string_view body);

// The fast path alone: the body's value when the fast reader takes it (well-formed JSON
// with strict UTF-8, nested at most a few dozen levels), otherwise nothing. Whatever it
// returns equals what the library makes of the same body.
std::optional<nlohmann::json> read_json_fast(std::string_view body);

}  // namespace zerlinth::lsp
