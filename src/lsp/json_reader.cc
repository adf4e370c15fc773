/*
 * Reads a JSON body with a small recursive-descent parser and falls back to the library when that
 * gives up. One cursor moves through the body: each reader starts on the first character of its
 * token and leaves the cursor just past it. An empty result means only that the fast path
 * declines, not that the body is wrong, and it travels straight up to the entry point. The library
 * then parses the whole body from its first byte and has the final word.
 */
#include "lsp/json_reader.h"

#include <array>
#include <cstdint>
#include <string>

#include "support/utf8.h"

namespace zerlinth::lsp {
namespace {

using nlohmann::json;

// Deeper bodies go to the library, which has no recursion to overflow.
constexpr int kMaxFastDepth = 48;

// Bytes a string's plain run stops at: the quote, the backslash, control characters
// (never allowed raw) and the lead bytes of multi-byte characters (checked one by one).
constexpr std::array<bool, 256> kStringStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
  // Continuation bytes are included, so a stray one also stops the run and gets checked.
  for (int c = 0x80; c < 0x100; ++c) stops[static_cast<std::size_t>(c)] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}();

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class FastReader {
 public:
  // The text is viewed, not copied, and the cursor is not reset, so a reader serves one body that
  // must outlive it.
  explicit FastReader(std::string_view text) : text_(text) {}

  std::optional<json> document() {
    std::optional<json> value = read_value(0);
    skip_blanks();
    // Blanks may follow the value, but anything else, as in `{} x`, declines the body.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_blanks() {
    // JSON allows just these four blanks; isspace would also let form feeds and vertical tabs
    // through.
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  bool literal(std::string_view word) {
    // substr shortens at the end of the text, so a cut word compares unequal. On failure the
    // cursor stays put.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<json> read_value(int depth) {
    skip_blanks();
    // This limit bounds the recursion. The outermost value has depth 0, so 49 nested arrays are
    // taken if the innermost is empty, but an element inside it would have depth 49 and is
    // declined.
    if (at_ >= text_.size() || depth > kMaxFastDepth) return std::nullopt;
    switch (text_[at_]) {
      case '{': return read_object(depth);
      case '[': return read_array(depth);
      case '"': {
        std::optional<std::string> text = read_string();
        if (!text) return std::nullopt;
        return json(std::move(*text));
      }
      case 't': return literal("true") ? std::optional<json>(true) : std::nullopt;
      case 'f': return literal("false") ? std::optional<json>(false) : std::nullopt;
      case 'n': return literal("null") ? std::optional<json>(nullptr) : std::nullopt;
      default: return read_number();
    }
  }

  std::optional<json> read_object(int depth) {
    ++at_;
    json object = json::object();
    skip_blanks();
    // The empty object is handled apart because the loop requires a key on each round, which is
    // also what declines a trailing comma.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return object;
    }
    for (;;) {
      skip_blanks();
      if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
      std::optional<std::string> key = read_string();
      if (!key) return std::nullopt;
      skip_blanks();
      if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
      ++at_;
      std::optional<json> value = read_value(depth + 1);
      if (!value) return std::nullopt;
      // As with the library, a repeated key keeps its last value.
      object[std::move(*key)] = std::move(*value);
      skip_blanks();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == '}') {
        ++at_;
        return object;
      }
      if (text_[at_] != ',') return std::nullopt;
      ++at_;
    }
  }

  std::optional<json> read_array(int depth) {
    ++at_;
    json array = json::array();
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return array;
    }
    for (;;) {
      // After a trailing comma, as in `[1,]`, the bracket reaches read_number, which finds no
      // digits and declines.
      std::optional<json> value = read_value(depth + 1);
      if (!value) return std::nullopt;
      array.push_back(std::move(*value));
      skip_blanks();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == ']') {
        ++at_;
        return array;
      }
      if (text_[at_] != ',') return std::nullopt;
      ++at_;
    }
  }

  // A number is handed to the library, so its type (integer, unsigned, float) and its
  // limits are exactly the library's.
  std::optional<json> read_number() {
    const std::size_t start = at_;
    // This only finds where the number ends. A run such as `1-2` is collected whole and refused by
    // the parse below.
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) break;
      ++at_;
    }
    // Any character that starts no JSON value ends up here.
    if (at_ == start) return std::nullopt;
    json number = json::parse(text_.substr(start, at_ - start), nullptr, /*allow_exceptions=*/false);
    if (number.is_discarded() || !number.is_number()) return std::nullopt;
    return number;
  }

  // Four hex digits after `\u`.
  std::optional<char32_t> read_hex4() {
    // The subtraction cannot wrap, since the cursor never passes the end of the text.
    if (text_.size() - at_ < 4) return std::nullopt;
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[at_ + static_cast<std::size_t>(i)]);
      if (digit < 0) return std::nullopt;
      // For `00e9` the value goes 0, 0, 14, then 14 * 16 + 9 = 233, which is U+00E9.
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    at_ += 4;
    return unit;
  }

  std::optional<std::string> read_string() {
    ++at_;
    std::string out;
    for (;;) {
      // Plain bytes are copied a run at a time: `ab\tc` appends "ab", then the tab from the
      // escape, then "c".
      const std::size_t run = at_;
      while (at_ < text_.size() && !kStringStops[static_cast<unsigned char>(text_[at_])]) ++at_;
      out.append(text_.data() + run, at_ - run);
      if (at_ >= text_.size()) return std::nullopt;
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return out;
      }
      if (static_cast<unsigned char>(c) >= 0x80) {
        // Bytes that are not valid UTF-8 decline the body, leaving the library to judge them.
        const DecodedChar decoded = decode_utf8(text_, at_);
        if (!decoded.valid) return std::nullopt;
        out.append(text_.data() + at_, decoded.length);
        at_ += decoded.length;
        continue;
      }
      if (c != '\\') return std::nullopt;  // a raw control character
      if (!read_escape(out)) return std::nullopt;
    }
  }

  bool read_escape(std::string& out) {
    ++at_;
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    const std::optional<char32_t> unit = read_hex4();
    if (!unit) return false;
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return false;  // a lone low surrogate
    if (*unit < 0xD800 || *unit > 0xDBFF) {
      append_utf8(out, *unit);
      return true;
    }
    if (!literal("\\u")) return false;
    const std::optional<char32_t> low = read_hex4();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
    // Each half carries ten bits. For D83D and DE00 that is 0x10000 + 0xF400 + 0x200 = 0x1F600.
    append_utf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<json> read_json_fast(std::string_view body) { return FastReader(body).document(); }

json read_json(std::string_view body) {
  if (std::optional<json> value = read_json_fast(body)) return std::move(*value);
  // With exceptions off, a malformed body comes back as a discarded value, so callers must test
  // is_discarded before using it.
  return json::parse(body, nullptr, /*allow_exceptions=*/false);
}

}  // namespace zerlinth::lsp
