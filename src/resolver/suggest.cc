#include "resolver/suggest.h"

#include <algorithm>
#include <cstdint>

#include "support/utf8.h"

namespace zerlinth::resolver {
namespace {

constexpr std::size_t kMaxDistance = 2;
constexpr std::size_t kMinCandidateBytes = 3;

// The characters of `text` as numbers to compare. Each byte that is not part of well-formed
// UTF-8 is one character of its own, numbered past the scalar range so that it equals only
// the same invalid byte.
std::vector<std::uint32_t> scalars(std::string_view text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar c = decode_utf8(text, at);
    out.push_back(c.valid ? static_cast<std::uint32_t>(c.code_point)
                          : 0x110000u + static_cast<unsigned char>(text[at]));
    at += c.length;
  }
  return out;
}

// The Levenshtein distance of `a` and `b` (unit-cost insertion, deletion, substitution) when
// it is at most `limit`, else nothing. Only the diagonal band of width 2 * limit + 1 is
// computed, so very long names cost time linear in their length.
std::optional<std::size_t> distance_within(const std::vector<std::uint32_t>& a,
                                           const std::vector<std::uint32_t>& b, std::size_t limit) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  if ((n > m ? n - m : m - n) > limit) return std::nullopt;
  const std::size_t too_far = limit + 1;
  std::vector<std::size_t> previous(m + 1, too_far);
  std::vector<std::size_t> current(m + 1, too_far);
  for (std::size_t j = 0; j <= std::min(m, limit); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t first = i > limit ? i - limit : 0;
    const std::size_t last = std::min(m, i + limit);
    // The band moves right by one per row: only the cell left of it can hold a stale value.
    if (first == 0) current[0] = i; else current[first - 1] = too_far;
    std::size_t row_best = first == 0 ? current[0] : too_far;
    for (std::size_t j = std::max<std::size_t>(first, 1); j <= last; ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      const std::size_t value = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      current[j] = std::min(value, too_far);
      row_best = std::min(row_best, current[j]);
    }
    if (row_best > limit) return std::nullopt;
    std::swap(previous, current);
  }
  if (previous[m] > limit) return std::nullopt;
  return previous[m];
}

}  // namespace

std::optional<std::string> suggest(std::string_view name, const std::vector<std::string>& candidates) {
  const std::vector<std::uint32_t> wanted = scalars(name);
  std::optional<std::string> best;
  std::size_t best_distance = kMaxDistance + 1;
  for (const std::string& candidate : candidates) {
    if (candidate.size() < kMinCandidateBytes) continue;
    const std::optional<std::size_t> distance = distance_within(wanted, scalars(candidate), kMaxDistance);
    if (distance && *distance < best_distance) {
      best = candidate;
      best_distance = *distance;
    }
  }
  return best;
}

}  // namespace zerlinth::resolver
