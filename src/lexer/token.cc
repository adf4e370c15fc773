/*
 * Builds, copies, compares and prints tokens, and decides whether a word is reserved. A token's
 * kind says how its 16 payload bytes are read, so each accessor checks the kind first and each
 * assignment frees the old payload before changing it. Short texts sit in the payload itself,
 * while longer texts and hex bytes are owned through a heap pointer stored there. Reserved words
 * are found through a hash table built and checked during compilation, so a lookup costs one hash
 * and at most one string comparison.
 */
#include "lexer/token.h"
#include "support/hex.h"

#include <algorithm>
#include <cstring>

namespace zerlinth::lexer {

// The payload takes 16 bytes, so kind, span and padding must fit in the other 16.
static_assert(sizeof(Token) == 32, "the token stream of a large source is the largest structure of a parse");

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
// Ties the cutoff in resolve_keyword to the table: a longer keyword would otherwise be rejected
// before it is hashed.
static_assert(longest_keyword() == kMaxKeywordLength);

// A perfect hash over the reserved words: the first two and last two bytes and the length
// pick one of 512 slots, and a word is compared only with the one keyword in its slot.
constexpr std::uint64_t kHashMultiplier = 0xcb2b43aa4af6409bull;
constexpr std::size_t kHashSlots = 512;
// Cannot be mistaken for an index, since the 83 keywords use 0 to 82.
constexpr std::uint8_t kEmptySlot = 0xFF;

// Needs a non-empty word, because at(0) is read unconditionally. The n > 1 tests keep a one-byte
// word from reading index 1 or n - 2. For "if" the key is 0x266696669: length 2, then the bytes f,
// i, f, i.
constexpr std::size_t hash_slot(std::string_view word) {
  const std::size_t n = word.size();
  const auto at = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(word[i])); };
  const std::uint64_t key = at(0) | (n > 1 ? at(1) : 0) << 8 | (n > 1 ? at(n - 2) : 0) << 16 | at(n - 1) << 24 |
                            static_cast<std::uint64_t>(n) << 32;
  // Shifting a 64-bit product by 55 leaves its top 9 bits, a slot from 0 to 511.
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
    // On a collision the later word has overwritten the slot, so the earlier one finds a foreign
    // index here.
    if (kKeywordSlots[hash_slot(kKeywords[i].word)] != i) return false;
  }
  return true;
}
static_assert(hash_is_perfect(), "keyword hash has a collision; choose another multiplier");

const std::vector<std::uint8_t> kEmptyBytes;

}  // namespace

std::string_view to_string(TokenKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : std::string_view("?");
}

std::ostream& operator<<(std::ostream& out, TokenKind kind) { return out << to_string(kind); }

Token::Token(const Token& other) : kind(other.kind), span(other.span) { copy_payload(other); }

Token& Token::operator=(const Token& other) {
  if (this != &other) {
    // Must run while kind still describes the old payload, because kind decides whether there is
    // heap memory and how to delete it. It also zeroes the payload, so if the copy's allocation
    // throws, the token is a valid empty one of the new kind.
    free_payload();
    kind = other.kind;
    span = other.span;
    copy_payload(other);
  }
  return *this;
}

Token& Token::operator=(Token&& other) noexcept {
  if (this != &other) {
    free_payload();
    kind = other.kind;
    span = other.span;
    // Reads the kind assigned above to decide whether the source must be emptied; without that,
    // both tokens would own the same heap memory.
    steal_payload(other);
  }
  return *this;
}

Token Token::plain(TokenKind kind, diag::Span span) {
  Token token;
  token.kind = kind;
  token.span = span;
  return token;
}

Token Token::integer(u128 value, diag::Span span) {
  Token token = plain(TokenKind::Integer, span);
  std::memcpy(token.payload_, &value, sizeof value);
  return token;
}

Token Token::hex_bytes(std::vector<std::uint8_t> bytes, diag::Span span) {
  Token token = plain(TokenKind::HexBytes, span);
  token.set_heap_pointer(new std::vector<std::uint8_t>(std::move(bytes)));
  return token;
}

Token Token::text(std::string_view decoded, diag::Span span) { return with_text(TokenKind::Text, decoded, span); }

Token Token::ident(std::string_view name, diag::Span span) { return with_text(TokenKind::Ident, name, span); }

Token Token::with_text(TokenKind kind, std::string_view text, diag::Span span) {
  Token token = plain(kind, span);
  token.set_text(text);
  return token;
}

Token Token::duration(DurationValue value, diag::Span span) {
  Token token = plain(TokenKind::Duration, span);
  std::memcpy(token.payload_, &value.amount, sizeof value.amount);
  // Bytes 0 to 7 hold the amount and byte 8 the unit; the rest stay zero, which lets operator==
  // compare payloads bytewise.
  token.payload_[8] = static_cast<unsigned char>(value.unit);
  return token;
}

void Token::set_text(std::string_view text) {
  if (text.size() <= kInlineText) {
    std::memcpy(payload_, text.data(), text.size());
    // The length is 0 to 15 here, so this byte never equals kHeapText.
    payload_[kInlineText] = static_cast<unsigned char>(text.size());
    return;
  }
  // Spans hold 32-bit offsets, so no text of a token is longer than 32 bits can count.
  const auto size = static_cast<std::uint32_t>(text.size());
  char* data = new char[size];
  std::memcpy(data, text.data(), size);
  set_heap_pointer(data);
  std::memcpy(payload_ + 8, &size, sizeof size);
  payload_[kInlineText] = kHeapText;
}

// The view points into the token itself for a short text and into its heap block for a long one,
// so it must not outlive the token or a change to it.
std::string_view Token::string_value() const {
  if (!carries_text(kind)) return {};
  if (payload_[kInlineText] != kHeapText) {
    return {reinterpret_cast<const char*>(payload_), payload_[kInlineText]};
  }
  std::uint32_t size = 0;
  std::memcpy(&size, payload_ + 8, sizeof size);
  return {heap_pointer<const char>(), size};
}

u128 Token::integer_value() const {
  if (kind != TokenKind::Integer) return 0;
  u128 value = 0;
  std::memcpy(&value, payload_, sizeof value);
  return value;
}

std::vector<std::uint8_t>* Token::bytes_pointer() const {
  return kind == TokenKind::HexBytes ? heap_pointer<std::vector<std::uint8_t>>() : nullptr;
}

const std::vector<std::uint8_t>& Token::bytes_value() const {
  const std::vector<std::uint8_t>* bytes = bytes_pointer();
  return bytes != nullptr ? *bytes : kEmptyBytes;
}

// Only the contents move out. The emptied vector stays owned by the token and is deleted with it,
// and a second call returns no bytes.
std::vector<std::uint8_t> Token::take_bytes() {
  std::vector<std::uint8_t>* bytes = bytes_pointer();
  return bytes != nullptr ? std::move(*bytes) : std::vector<std::uint8_t>();
}

DurationValue Token::duration_value() const {
  if (kind != TokenKind::Duration) return DurationValue{};
  DurationValue value;
  std::memcpy(&value.amount, payload_, sizeof value.amount);
  value.unit = static_cast<DurationUnit>(payload_[8]);
  return value;
}

// Expects kind to be copied already and this token to own nothing. Texts and bytes get their own
// allocation where one is needed; a moved-from HexBytes has a null pointer, which is copied as
// null.
void Token::copy_payload(const Token& other) {
  if (carries_text(kind)) {
    set_text(other.string_value());
  } else if (kind == TokenKind::HexBytes) {
    const std::vector<std::uint8_t>* bytes = other.bytes_pointer();
    set_heap_pointer(bytes != nullptr ? new std::vector<std::uint8_t>(*bytes) : nullptr);
  } else {
    std::memcpy(payload_, other.payload_, sizeof payload_);
  }
}

// Call only when owns_heap() holds, or inline text would be read as a pointer. The two branches
// match the allocations: new for the vector, new[] for the characters.
void Token::free_heap() noexcept {
  if (kind == TokenKind::HexBytes) {
    delete bytes_pointer();
  } else {
    delete[] heap_pointer<char>();
  }
}

bool operator==(const Token& a, const Token& b) {
  if (a.kind != b.kind || a.span != b.span) return false;
  // Texts and bytes are compared by content, since equal long values lie at different heap
  // addresses.
  if (Token::carries_text(a.kind)) return a.string_value() == b.string_value();
  if (a.kind == TokenKind::HexBytes) return a.bytes_value() == b.bytes_value();
  return std::memcmp(a.payload_, b.payload_, sizeof a.payload_) == 0;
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
  // The empty check also protects hash_slot, which reads the first byte.
  if (word.empty() || word.size() > kMaxKeywordLength) return TokenKind::Ident;
  const std::uint8_t index = kKeywordSlots[hash_slot(word)];
  if (index == kEmptySlot) return TokenKind::Ident;
  const KeywordEntry& candidate = kKeywords[index];
  // Different words can share a slot: "rezzrd" has the same ends and length as "record", so only
  // the full comparison tells them apart.
  return candidate.word == word ? candidate.kind : TokenKind::Ident;
}

// A linear scan is enough for a unique answer, because the table holds each reserved kind once.
std::string_view keyword_text(TokenKind kind) {
  for (const KeywordEntry& entry : kKeywords) {
    if (entry.kind == kind) return entry.word;
  }
  return {};
}

}  // namespace zerlinth::lexer
