#include "lexer/token.h"
#include "support/hex.h"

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

// A perfect hash over the reserved words: the first two and last two bytes and the length
// pick one of 512 slots, and a word is compared only with the one keyword in its slot.
constexpr std::uint64_t kHashMultiplier = 0xcb2b43aa4af6409bull;
constexpr std::size_t kHashSlots = 512;
constexpr std::uint8_t kEmptySlot = 0xFF;

constexpr std::size_t hash_slot(std::string_view word) {
  const std::size_t n = word.size();
  const auto at = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(word[i])); };
  const std::uint64_t key = at(0) | (n > 1 ? at(1) : 0) << 8 | (n > 1 ? at(n - 2) : 0) << 16 | at(n - 1) << 24 |
                            static_cast<std::uint64_t>(n) << 32;
  return static_cast<std::size_t>((key * kHashMultiplier) >> 55);
}

// Slot to index into kKeywords; zero-initialised slots are marked empty first.
constexpr std::array<std::uint8_t, kHashSlots> build_keyword_slots() {
  std::array<std::uint8_t, kHashSlots> slots{};
  for (std::uint8_t& slot : slots) slot = kEmptySlot;
  for (std::size_t i = 0; i < kKeywords.size(); ++i) slots[hash_slot(kKeywords[i].word)] = static_cast<std::uint8_t>(i);
  return slots;
}

constexpr std::array<std::uint8_t, kHashSlots> kKeywordSlots = build_keyword_slots();

// Every keyword owns its slot: no two words collide.
constexpr bool hash_is_perfect() {
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    if (kKeywordSlots[hash_slot(kKeywords[i].word)] != i) return false;
  }
  return true;
}
static_assert(hash_is_perfect(), "keyword hash has a collision; choose another multiplier");

const std::string kEmptyString;
const std::vector<std::uint8_t> kEmptyBytes;

}  // namespace

std::string_view to_string(TokenKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : std::string_view("?");
}

std::ostream& operator<<(std::ostream& out, TokenKind kind) { return out << to_string(kind); }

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
      out << "(0x" << hex_string(token.bytes_value()) << ')';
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
  if (word.empty() || word.size() > kMaxKeywordLength) return TokenKind::Ident;
  const std::uint8_t index = kKeywordSlots[hash_slot(word)];
  if (index == kEmptySlot) return TokenKind::Ident;
  const KeywordEntry& candidate = kKeywords[index];
  return candidate.word == word ? candidate.kind : TokenKind::Ident;
}

std::string_view keyword_text(TokenKind kind) {
  for (const KeywordEntry& entry : kKeywords) {
    if (entry.kind == kind) return entry.word;
  }
  return {};
}

}  // namespace zerlinth::lexer
