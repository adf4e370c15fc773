#include "lexer/token.h"

#include <algorithm>

namespace zerlinth::lexer {

namespace {

constexpr std::array<std::string_view, kTokenKindCount> kKindNames = {
#define ZERLINTH_KIND_NAME(name) #name,
    ZERLINTH_TOKEN_KINDS(ZERLINTH_KIND_NAME)
#undef ZERLINTH_KIND_NAME
};

// The longest reserved word, "selective_disclosure", has 20 characters.
constexpr std::size_t kMaxKeywordLength = 20;

constexpr std::size_t longest_keyword() {
  std::size_t longest = 0;
  for (const KeywordEntry& entry : kKeywords) longest = std::max(longest, entry.word.size());
  return longest;
}
static_assert(longest_keyword() == kMaxKeywordLength);

// The reserved words grouped by length, so a lookup compares only words of the same size.
struct KeywordsByLength {
  // begin[n]..begin[n + 1] indexes the entries of length n within `entries`.
  std::array<std::uint8_t, kMaxKeywordLength + 2> begin{};
  std::array<KeywordEntry, kKeywords.size()> entries{};
};

constexpr KeywordsByLength group_by_length() {
  KeywordsByLength grouped;
  std::size_t next = 0;
  for (std::size_t length = 0; length <= kMaxKeywordLength; ++length) {
    grouped.begin[length] = static_cast<std::uint8_t>(next);
    for (const KeywordEntry& entry : kKeywords) {
      if (entry.word.size() == length) grouped.entries[next++] = entry;
    }
  }
  grouped.begin[kMaxKeywordLength + 1] = static_cast<std::uint8_t>(next);
  return grouped;
}

constexpr KeywordsByLength kKeywordsByLength = group_by_length();

const std::string kEmptyString;
const std::vector<std::uint8_t> kEmptyBytes;

}  // namespace

std::string_view to_string(TokenKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : std::string_view("?");
}

std::ostream& operator<<(std::ostream& out, TokenKind kind) { return out << to_string(kind); }

std::string_view to_string(DurationUnit unit) {
  switch (unit) {
    case DurationUnit::Seconds: return "Seconds";
    case DurationUnit::Minutes: return "Minutes";
    case DurationUnit::Hours: return "Hours";
    case DurationUnit::Days: return "Days";
    case DurationUnit::Weeks: return "Weeks";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, DurationUnit unit) { return out << to_string(unit); }

const std::string& Token::string_value() const {
  const auto* value = std::get_if<std::string>(&payload);
  return value ? *value : kEmptyString;
}

u128 Token::integer_value() const {
  const auto* value = std::get_if<u128>(&payload);
  return value ? *value : u128{0};
}

const std::vector<std::uint8_t>& Token::bytes_value() const {
  const auto* value = std::get_if<std::vector<std::uint8_t>>(&payload);
  return value ? *value : kEmptyBytes;
}

DurationValue Token::duration_value() const {
  const auto* value = std::get_if<DurationValue>(&payload);
  return value ? *value : DurationValue{};
}

std::ostream& operator<<(std::ostream& out, const Token& token) {
  out << token.kind;
  switch (token.kind) {
    case TokenKind::Integer: out << '(' << u128_to_string(token.integer_value()) << ')'; break;
    case TokenKind::HexBytes: {
      static constexpr char kDigits[] = "0123456789abcdef";
      out << "(0x";
      for (std::uint8_t byte : token.bytes_value()) out << kDigits[byte >> 4] << kDigits[byte & 0xF];
      out << ')';
      break;
    }
    case TokenKind::Text:
    case TokenKind::Ident: out << "(\"" << token.string_value() << "\")"; break;
    case TokenKind::Duration: {
      const DurationValue value = token.duration_value();
      out << '(' << value.amount << ", " << value.unit << ')';
      break;
    }
    default: break;
  }
  return out << '@' << token.span.start << ".." << token.span.end;
}

TokenKind resolve_keyword(std::string_view word) {
  if (word.size() > kMaxKeywordLength) return TokenKind::Ident;
  const std::size_t first = kKeywordsByLength.begin[word.size()];
  const std::size_t last = kKeywordsByLength.begin[word.size() + 1];
  for (std::size_t i = first; i < last; ++i) {
    if (kKeywordsByLength.entries[i].word == word) return kKeywordsByLength.entries[i].kind;
  }
  return TokenKind::Ident;
}

std::string_view keyword_text(TokenKind kind) {
  for (const KeywordEntry& entry : kKeywords) {
    if (entry.kind == kind) return entry.word;
  }
  return {};
}

}  // namespace zerlinth::lexer
