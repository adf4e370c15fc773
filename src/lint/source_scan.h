#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "lint/finding.h"

namespace zerlinth::lint {

// A byte range [start, end) of a text.
struct WordRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const WordRange&, const WordRange&) = default;
};

// The findings of the text rules L001-L006, all warnings in source 0: every L001 finding
// in text order, then every L002, and so on up to L006.
std::vector<Finding> scan(std::string_view text);

// The whole-word occurrences of `word` in `text` that lie outside double-quoted strings,
// in text order. Occurrences may overlap; comments are not skipped.
std::vector<WordRange> find_word_occurrences(std::string_view text, std::string_view word);

// One warning with `code`, `message` and `help` on each occurrence of `word` (L005, L006).
std::vector<Finding> scan_solidity_types(std::string_view text, std::string_view word,
                                         std::string_view code, std::string_view message,
                                         std::string_view help);

}  // namespace zerlinth::lint
