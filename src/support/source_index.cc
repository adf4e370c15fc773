/*
 * Converts between byte offsets and line and column positions, either by a direct scan for one
 * lookup or through an index built once for many. The index constructor walks the whole text,
 * recording line starts and running character totals at regular marks. A lookup resumes from the
 * nearest usable mark and subtracts the totals at the line's start to get columns. The index keeps
 * only a view, so the text must outlive it.
 */
#include "support/source_index.h"

#include <algorithm>

#include "support/utf8.h"

namespace zerlinth {
namespace {

constexpr std::size_t kStride = 256;

}  // namespace

TextPosition text_position(std::string_view text, std::size_t offset, Snap snap) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  TextPosition out;
  out.line = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  out.offset = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  while (out.offset < offset) {
    const DecodedChar c = decode_utf8(text, out.offset);
    // With a two-byte character at offset 0 and a target of 1, Down stops at 0, while Up takes the
    // whole character and ends at 2.
    if (out.offset + c.length > offset && snap == Snap::Down) break;
    out.offset += c.length;
    out.column += 1;
    out.utf16_column += static_cast<std::uint32_t>(utf16_units(c.code_point));
  }
  return out;
}

std::size_t offset_of(std::string_view text, std::uint32_t line, std::uint32_t utf16_column) {
  std::size_t at = 0;
  for (std::uint32_t passed = 0; passed < line; ++passed) {
    const std::size_t feed = text.find('\n', at);
    // Past the last line: the start of the last line, whatever the column.
    if (feed == std::string_view::npos) return at;
    at = feed + 1;
  }
  std::uint32_t units = 0;
  while (units < utf16_column && at < text.size() && text[at] != '\n') {
    const DecodedChar c = decode_utf8(text, at);
    units += static_cast<std::uint32_t>(utf16_units(c.code_point));
    at += c.length;
  }
  return at;
}

SourceIndex::SourceIndex(std::string_view text) : text_(text) {
  line_starts_.push_back(0);
  Count count;
  std::size_t next_mark = 0;
  while (count.offset < text.size()) {
    // A multi-byte character can carry the count past a mark, so the checkpoint may lie a few
    // bytes after it.
    if (count.offset >= next_mark) {
      checkpoints_.push_back(count);
      next_mark += kStride;
    }
    // A run of ASCII up to the next mark: one character and one UTF-16 unit per byte.
    const std::size_t limit = std::min(next_mark, text.size());
    std::size_t at = count.offset;
    while (at < limit && static_cast<unsigned char>(text[at]) < 0x80) {
      if (text[at] == '\n') line_starts_.push_back(at + 1);
      ++at;
    }
    count.chars += at - count.offset;
    count.utf16 += at - count.offset;
    count.offset = at;
    // Stopping at the limit means a mark or the end of the text was reached; otherwise a non-ASCII
    // byte stopped the run and must be decoded.
    if (at == limit) continue;
    DecodedChar c = decode_utf8(text, count.offset);
    if (c.code_point == '\n') line_starts_.push_back(count.offset + 1);
    count.offset += c.length;
    count.chars += 1;
    count.utf16 += utf16_units(c.code_point);
  }
  // Covers a mark falling exactly at the end, so an empty text still gets checkpoint 0 and a
  // 256-byte text gets checkpoint 1 for offset 256.
  while (next_mark <= text.size()) {
    checkpoints_.push_back(count);
    next_mark += kStride;
  }
}

std::size_t SourceIndex::line_end(std::uint32_t line) const {
  return line + 1 < line_starts_.size() ? line_starts_[line + 1] - 1 : text_.size();
}

SourceIndex::Count SourceIndex::count_before(std::size_t offset, Snap snap) const {
  offset = std::min(offset, text_.size());
  std::size_t k = offset / kStride;
  // For example, a three-byte character at 255 puts checkpoint 1 at 258, so offset 256 must start
  // from checkpoint 0. Checkpoint 0 is at offset 0, so k never drops below zero.
  if (checkpoints_[k].offset > offset) --k;  // a character straddles the mark
  Count count = checkpoints_[k];
  while (count.offset < offset) {
    DecodedChar c = decode_utf8(text_, count.offset);
    if (count.offset + c.length > offset && snap == Snap::Down) break;
    count.offset += c.length;
    count.chars += 1;
    count.utf16 += utf16_units(c.code_point);
  }
  return count;
}

TextPosition SourceIndex::position(std::size_t offset, Snap snap) const {
  Count at = count_before(offset, snap);
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), at.offset);
  auto line = static_cast<std::uint32_t>(after - line_starts_.begin() - 1);
  Count start = count_before(line_starts_[line], Snap::Down);
  return TextPosition{at.offset, line, static_cast<std::uint32_t>(at.chars - start.chars),
                      static_cast<std::uint32_t>(at.utf16 - start.utf16)};
}

}  // namespace zerlinth
