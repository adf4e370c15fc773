#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zerlinth {

// Which way an offset inside a multi-byte character moves to reach a character boundary.
enum class Snap : std::uint8_t { Down, Up };

// A place in the text: the byte offset (clamped, on a character boundary) and its 0-based
// line, column in characters (Unicode scalar values; a malformed byte counts as one) and
// column in UTF-16 code units. Lines end at line feeds only.
struct TextPosition {
  std::size_t offset = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t utf16_column = 0;
};

// The position of `offset` (clamped to the text's length) found by one walk of its line,
// without an index: what `SourceIndex::position` gives, for a single lookup.
TextPosition text_position(std::string_view text, std::size_t offset, Snap snap = Snap::Down);

// The byte offset of the 0-based line `line` and UTF-16 column `utf16_column`; a column past
// its line's end gives that end, and a line past the last gives the start of the last line. A
// column inside a character that takes two UTF-16 units moves past it.
std::size_t offset_of(std::string_view text, std::uint32_t line, std::uint32_t utf16_column);

// Line starts and periodic character counts of one text, so that each position lookup costs
// a binary search and a short walk however long the text or its lines are. Characters are
// decoded as `decode_utf8` does, so the server and the command line give the same columns.
class SourceIndex {
 public:
  explicit SourceIndex(std::string_view text);

  // The position of `offset`, clamped to the text's length.
  TextPosition position(std::size_t offset, Snap snap = Snap::Down) const;
  // The byte offset where the 0-based line `line` starts, and where its line feed (or the
  // end of the text) stands. `line` must be below `line_count()`.
  std::size_t line_start(std::uint32_t line) const { return line_starts_[line]; }
  std::size_t line_end(std::uint32_t line) const;
  std::uint32_t line_count() const { return static_cast<std::uint32_t>(line_starts_.size()); }
  std::string_view text() const { return text_; }

 private:
  struct Count {
    std::size_t offset = 0;
    std::uint64_t chars = 0;
    std::uint64_t utf16 = 0;
  };
  // Characters and UTF-16 units before `offset`, moved to a character boundary by `snap`.
  Count count_before(std::size_t offset, Snap snap) const;

  std::string_view text_;
  std::vector<std::size_t> line_starts_;
  // checkpoints_[k] is the first character boundary at or after byte k * kStride.
  std::vector<Count> checkpoints_;
};

}  // namespace zerlinth
