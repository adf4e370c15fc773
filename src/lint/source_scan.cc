/*
 * Finds spellings borrowed from Solidity and other C-family languages by searching the raw text,
 * without a parse tree. The scan entry point runs one pass per rule and gathers the results in a
 * single list. The comment rule has its own walk over slashes and quotes, while the word rules
 * share one whole-word search that ignores quoted strings; two of them also require an opening
 * parenthesis after the word. No state is kept between passes, so one stretch of text can be
 * reported by several rules.
 */
#include "lint/source_scan.h"

#include <algorithm>
#include <cstdint>

#include "lint/unicode_space.h"

namespace zerlinth::lint {
namespace {

constexpr std::string_view kL001Message =
    "Zerlinth uses `--` for line comments, not `//`. This is intentional \u2014 the language "
    "deliberately diverges from C-family syntax.";
constexpr std::string_view kL001Help = "replace `//` with `--`";
constexpr std::string_view kL002Message =
    "Solidity `mapping(K => V)` is not Zerlinth syntax. Use `map<K, V>` instead \u2014 same "
    "semantics, generics-style.";
constexpr std::string_view kL002Help = "replace with `field name: map<K, V>`";
constexpr std::string_view kL003Message =
    "Solidity `function` is not a Zerlinth keyword. Use `action` for state-mutating functions or "
    "`view` for read-only queries \u2014 the type system tracks them separately.";
constexpr std::string_view kL003Help = "replace `function` with `action` (mutating) or `view` (read-only)";
constexpr std::string_view kL004Message =
    "Solidity `require(cond, \"msg\")` is not Zerlinth. Use a `when cond` guard on the action "
    "signature, or call `revert_with ErrorName(args)` inside the body.";
constexpr std::string_view kL004Help = "replace with `when cond` guard or `revert_with ErrorName()`";
constexpr std::string_view kL005Message =
    "Solidity `uint256` is not a Zerlinth type. Use `amount` instead \u2014 it's the canonical "
    "256-bit unsigned integer in Zerlinth.";
constexpr std::string_view kL005Help = "rename `uint256` \u2192 `amount`";
constexpr std::string_view kL006Message =
    "Solidity `string` is not a Zerlinth type. Use `text` instead \u2014 the same UTF-8 semantics, "
    "renamed for consistency with Zerlinth's semantic-type discipline.";
constexpr std::string_view kL006Help = "rename `string` \u2192 `text`";

// Offsets are narrowed to 32 bits, so a text must be shorter than 4 GiB for its spans to be right.
// The message is copied into a string of the finding's own.
Finding warning_at(std::size_t start, std::size_t end, std::string_view code, std::string_view message,
                   std::string_view help) {
  diag::Span span{diag::SourceId{0}, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
  return Finding{code, std::string(message), help, span, LintSeverity::Warning};
}

// Just ASCII counts here: a byte of a multi-byte UTF-8 character is not a word byte, so it ends a
// word as a space does.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "//" up to the end of its line, outside double-quoted strings (a backslash in a string
// escapes the next byte; only a closing quote or the end of the text ends the string).
void scan_line_comments(std::string_view text, std::vector<Finding>& out) {
  // Only a slash or a quote changes anything: the scan jumps from one to the next.
  std::size_t next_slash = text.find('/');
  // A search that finds nothing gives npos, the largest value. It then loses every std::min
  // against a real position and is never less than j, so it is not repeated.
  std::size_t next_quote = text.find('"');
  std::size_t j = 0;
  while (j + 1 < text.size()) {
    if (next_slash < j) next_slash = text.find('/', j);
    if (next_quote < j) next_quote = text.find('"', j);
    j = std::min(next_slash, next_quote);
    // A slash or quote in the last byte has no successor to look at, and cannot start a comment.
    if (j == std::string_view::npos || j + 1 >= text.size()) break;
    if (text[j] == '/' && text[j + 1] == '/') {
      // The span stops before the newline: in `a // b` followed by a newline, j is 2 and end is 6.
      std::size_t end = text.find('\n', j);
      if (end == std::string_view::npos) end = text.size();
      out.push_back(warning_at(j, end, "L001", kL001Message, kL001Help));
      j = end;
    } else if (text[j] == '"') {
      std::size_t k = j + 1;
      while (k < text.size()) {
        if (text[k] == '\\') {
          // Skipping two bytes can carry k one past the end when the text stops on a backslash;
          // the outer loop's bound check then ends the scan.
          k += 2;
        } else if (text[k++] == '"') {
          break;
        }
      }
      j = k;
    } else {
      ++j;
    }
  }
}

// Occurrences of `word` followed, after any white space, by an opening parenthesis.
void scan_calls(std::string_view text, std::string_view word, std::string_view code, std::string_view message,
                std::string_view help, std::vector<Finding>& out) {
  for (const WordRange& range : find_word_occurrences(text, word)) {
    std::string_view after = trim_unicode_space_start(text.substr(range.end));
    // The warning covers the word alone, without the white space or the parenthesis: `require (x)`
    // gives the range 0 to 7.
    if (!after.empty() && after.front() == '(') out.push_back(warning_at(range.start, range.end, code, message, help));
  }
}

void append(std::vector<Finding>& out, std::vector<Finding> more) {
  for (Finding& finding : more) out.push_back(std::move(finding));
}

}  // namespace

std::vector<WordRange> find_word_occurrences(std::string_view text, std::string_view word) {
  std::vector<WordRange> ranges;
  // An empty word would match at each position of the text.
  if (word.empty()) return ranges;
  // Quotes are counted once, left to right, as the matches advance; restarting the count
  // from the beginning for each match would make long texts quadratic.
  std::size_t quote_walk = 0;
  std::size_t quotes_before = 0;
  std::size_t match = text.find(word);
  while (match != std::string_view::npos) {
    std::size_t end = match + word.size();
    // Both neighbours must be non-word bytes or the text's edge, so `string` is not found in
    // `substring` or `string_id`.
    bool whole = (match == 0 || !is_word_byte(text[match - 1])) && (end == text.size() || !is_word_byte(text[end]));
    if (whole) {
      while (quote_walk < match) {
        if (text[quote_walk] == '\\') {
          quote_walk += 2;
        } else {
          if (text[quote_walk] == '"') ++quotes_before;
          ++quote_walk;
        }
      }
      // An even count puts the match outside a string. In `"string" string` the first match has
      // one quote before it and is dropped, the second has two and is kept.
      if (quotes_before % 2 == 0) ranges.push_back(WordRange{match, end});
    }
    match = text.find(word, match + 1);
  }
  return ranges;
}

std::vector<Finding> scan_solidity_types(std::string_view text, std::string_view word, std::string_view code,
                                         std::string_view message, std::string_view help) {
  std::vector<Finding> findings;
  for (const WordRange& range : find_word_occurrences(text, word)) {
    findings.push_back(warning_at(range.start, range.end, code, message, help));
  }
  return findings;
}

// The call order fixes the order of the findings. Since the word rules also look inside comments,
// `// string` yields L001 for bytes 0 to 9 and L006 for bytes 3 to 9.
std::vector<Finding> scan(std::string_view text) {
  std::vector<Finding> findings;
  scan_line_comments(text, findings);
  scan_calls(text, "mapping", "L002", kL002Message, kL002Help, findings);
  append(findings, scan_solidity_types(text, "function", "L003", kL003Message, kL003Help));
  scan_calls(text, "require", "L004", kL004Message, kL004Help, findings);
  append(findings, scan_solidity_types(text, "uint256", "L005", kL005Message, kL005Help));
  append(findings, scan_solidity_types(text, "string", "L006", kL006Message, kL006Help));
  return findings;
}

}  // namespace zerlinth::lint
