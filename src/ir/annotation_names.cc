#include "ir/annotation_names.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/utf8.h"

namespace zerlinth::ir {
namespace {

// Code points of UTF-8 text; distances count characters, not bytes. Each byte that is not
// part of well-formed UTF-8 counts as one character, equal only to the same invalid byte.
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar c = decode_utf8(text, at);
    out.push_back(c.valid ? static_cast<std::uint32_t>(c.code_point)
                          : 0x110000u + static_cast<unsigned char>(text[at]));
    at += c.length;
  }
  return out;
}

std::size_t edit_distance(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::vector<std::size_t> previous(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, substitute});
    }
    std::swap(previous, row);
  }
  return previous[b.size()];
}

}  // namespace

bool is_known_annotation(std::string_view name) {
  return std::find(kKnownAnnotations.begin(), kKnownAnnotations.end(), name) != kKnownAnnotations.end();
}

std::optional<std::string> suggest_annotation(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (is_known_annotation(lowered)) return lowered;

  const std::vector<std::uint32_t> written = code_points(name);
  // A name more than two characters longer than every known one cannot be close to any.
  if (written.size() > 16) return std::nullopt;
  std::optional<std::string> best;
  std::size_t best_distance = 3;
  for (std::string_view known : kKnownAnnotations) {
    std::size_t distance = edit_distance(written, code_points(known));
    if (distance < best_distance) {
      best_distance = distance;
      best = std::string(known);
    }
  }
  return best;
}

}  // namespace zerlinth::ir
