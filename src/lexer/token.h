#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "support/duration.h"
#include "support/u128.h"

namespace zerlinth::lexer {

// Every token kind in its fixed order; X(name) is expanded once per kind.
#define ZERLINTH_TOKEN_KINDS(X)                                                                     \
  X(Integer) X(HexBytes) X(Text) X(Duration) X(True) X(False) X(Ident)                              \
  X(KwModule) X(KwRecord) X(KwToken) X(KwBallot) X(KwCounter) X(KwBoard) X(KwMarket) X(KwVault)     \
  X(KwRegistry) X(KwBridge) X(KwCeremony) X(KwNft) X(KwTest) X(KwPublic) X(KwPrivate)               \
  X(KwEncrypted) X(KwSealed) X(KwHybrid) X(KwConfidential) X(KwAction) X(KwView) X(KwReveal)        \
  X(KwWhen) X(KwOnly) X(KwGiven) X(KwAmount) X(KwTime) X(KwDuration) X(KwHash) X(KwTextTy)          \
  X(KwAddress) X(KwChoice) X(KwPqKey) X(KwBytes) X(KwBool) X(KwCiphertext) X(KwMap)                 \
  X(KwPriorityQueue) X(KwShares) X(KwField) X(KwEvent) X(KwError) X(KwStruct) X(KwCredential)       \
  X(KwVersion) X(KwMatch) X(KwLet) X(KwReturn) X(KwFor) X(KwEach) X(KwIn) X(KwIf) X(KwElse)         \
  X(KwEncryptedWhen) X(KwOtherwise) X(KwTryAction) X(KwCatch) X(KwRevertWith) X(KwOnDestroy)        \
  X(KwMigrate) X(KwFrom) X(KwTo) X(KwAnchoredOn) X(KwUpgradeableBy) X(KwSelectiveDisclosure)        \
  X(KwUsing) X(KwAs) X(KwReturns) X(KwImport) X(KwEmit) X(KwTransfer) X(KwAppend) X(KwDiscard)      \
  X(KwDelete) X(KwVerifiedBy) X(KwPqSigned) X(KwVdfLocked) X(KwExternal) X(KwContract)              \
  X(KwFunction)                                                                                     \
  X(LParen) X(RParen) X(LBracket) X(RBracket) X(LBrace) X(RBrace) X(Comma) X(Semicolon) X(Colon)    \
  X(ColonColon) X(Dot) X(DotDot) X(Arrow) X(FatArrow) X(At) X(Underscore) X(Plus) X(Minus) X(Star)  \
  X(Slash) X(Percent) X(PlusEq) X(MinusEq) X(StarEq) X(SlashEq) X(PercentEq) X(Eq) X(EqEq)          \
  X(NotEq) X(Lt) X(LtEq) X(Gt) X(GtEq) X(AmpAmp) X(PipePipe) X(Bang) X(Amp) X(Pipe) X(Caret)        \
  X(Tilde) X(ShiftLeft) X(ShiftRight) X(PlusPlus)                                                   \
  X(Newline) X(Eof) X(Error)

// The kind of a token. Integer, HexBytes, Text, Duration and Ident carry a payload in
// `Token::payload`; every other kind carries none.
enum class TokenKind : std::uint8_t {
#define ZERLINTH_KIND_ENUMERATOR(name) name,
  ZERLINTH_TOKEN_KINDS(ZERLINTH_KIND_ENUMERATOR)
#undef ZERLINTH_KIND_ENUMERATOR
};

inline constexpr std::size_t kTokenKindCount = 133;
static_assert(static_cast<std::size_t>(TokenKind::Error) + 1 == kTokenKindCount);

// The kind's name as written in the enumeration ("KwAction", "LParen"): its debug text form.
std::string_view to_string(TokenKind kind);
std::ostream& operator<<(std::ostream& out, TokenKind kind);

// True for the keyword kinds KwModule through KwFunction.
constexpr bool is_keyword(TokenKind kind) {
  return kind >= TokenKind::KwModule && kind <= TokenKind::KwFunction;
}

// The unit of a duration literal, smallest first.
// The unit of a duration literal; shared with the IR.
using DurationUnit = zerlinth::DurationUnit;
using zerlinth::to_string;

// The payload of a Duration token: `30 days` is {30, Days}.
struct DurationValue {
  std::uint64_t amount = 0;
  DurationUnit unit = DurationUnit::Seconds;
  friend bool operator==(const DurationValue&, const DurationValue&) = default;
};

// One token of the source text: its kind, its byte range and the payload its kind carries.
// A large source makes millions of tokens, so a token is 32 bytes: the payload lives in 16
// bytes read by kind (an Integer's value, a Duration's amount and unit, a text of up to 15
// bytes in place); longer texts and a HexBytes' bytes are on the heap.
class Token {
 public:
  TokenKind kind = TokenKind::Error;
  diag::Span span;

  Token() = default;
  Token(const Token& other);
  Token(Token&& other) noexcept : kind(other.kind), span(other.span) { steal_payload(other); }
  Token& operator=(const Token& other);
  Token& operator=(Token&& other) noexcept;
  // Inline: a parse destroys every token, and most own nothing.
  ~Token() {
    if (owns_heap()) free_heap();
  }

  static Token plain(TokenKind kind, diag::Span span);
  static Token integer(u128 value, diag::Span span);
  static Token hex_bytes(std::vector<std::uint8_t> bytes, diag::Span span);
  static Token text(std::string_view decoded, diag::Span span);
  static Token ident(std::string_view name, diag::Span span);
  static Token duration(DurationValue value, diag::Span span);

  // The identifier text of an Ident or the decoded string of a Text; empty for other kinds.
  std::string_view string_value() const;
  // The value of an Integer; 0 for other kinds.
  u128 integer_value() const;
  // The bytes of a HexBytes; empty for other kinds.
  const std::vector<std::uint8_t>& bytes_value() const;
  // The amount and unit of a Duration; {0, Seconds} for other kinds.
  DurationValue duration_value() const;
  // The bytes of a HexBytes moved out (the token keeps none); empty for other kinds.
  std::vector<std::uint8_t> take_bytes();

  friend bool operator==(const Token& a, const Token& b);

 private:
  static constexpr std::size_t kInlineText = 15;
  static constexpr unsigned char kHeapText = 0xFF;
  static bool carries_text(TokenKind kind) { return kind == TokenKind::Ident || kind == TokenKind::Text; }

  static Token with_text(TokenKind kind, std::string_view text, diag::Span span);
  void set_text(std::string_view text);
  // The heap pointer kept in the payload's first 8 bytes (a long text's or the bytes').
  template <class T>
  T* heap_pointer() const {
    T* pointer = nullptr;
    std::memcpy(&pointer, payload_, sizeof pointer);
    return pointer;
  }
  void set_heap_pointer(const void* pointer) { std::memcpy(payload_, &pointer, sizeof pointer); }
  void copy_payload(const Token& other);
  // Takes the payload of `other`, which is left with an empty one of its kind.
  void steal_payload(Token& other) noexcept {
    std::memcpy(payload_, other.payload_, sizeof payload_);
    if (carries_text(kind) || kind == TokenKind::HexBytes) std::memset(other.payload_, 0, sizeof other.payload_);
  }
  // A long text or a HexBytes' bytes live on the heap.
  bool owns_heap() const {
    return (carries_text(kind) && payload_[kInlineText] == kHeapText) || kind == TokenKind::HexBytes;
  }
  void free_heap() noexcept;
  void free_payload() noexcept {
    if (owns_heap()) free_heap();
    std::memset(payload_, 0, sizeof payload_);
  }
  // The bytes a HexBytes owns, or null.
  std::vector<std::uint8_t>* bytes_pointer() const;

  // Texts: up to 15 bytes in place with their length in the last byte, or a heap pointer and
  // a 32-bit length with `kHeapText` in the last byte.
  alignas(8) unsigned char payload_[16] = {};
};

// "Ident(\"x\")@0..1", "Integer(30)@3..5": for test failure messages.
std::ostream& operator<<(std::ostream& out, const Token& token);

// One reserved word and the kind it lexes as.
struct KeywordEntry {
  std::string_view word;
  TokenKind kind;
};

// The reserved words: `true`, `false`, `_`, then every keyword kind in enumeration order.
inline constexpr std::array<KeywordEntry, 83> kKeywords = {{
    {"true", TokenKind::True}, {"false", TokenKind::False}, {"_", TokenKind::Underscore},
    {"module", TokenKind::KwModule}, {"record", TokenKind::KwRecord}, {"token", TokenKind::KwToken},
    {"ballot", TokenKind::KwBallot}, {"counter", TokenKind::KwCounter}, {"board", TokenKind::KwBoard},
    {"market", TokenKind::KwMarket}, {"vault", TokenKind::KwVault}, {"registry", TokenKind::KwRegistry},
    {"bridge", TokenKind::KwBridge}, {"ceremony", TokenKind::KwCeremony}, {"nft", TokenKind::KwNft},
    {"test", TokenKind::KwTest}, {"public", TokenKind::KwPublic}, {"private", TokenKind::KwPrivate},
    {"encrypted", TokenKind::KwEncrypted}, {"sealed", TokenKind::KwSealed}, {"hybrid", TokenKind::KwHybrid},
    {"confidential", TokenKind::KwConfidential}, {"action", TokenKind::KwAction}, {"view", TokenKind::KwView},
    {"reveal", TokenKind::KwReveal}, {"when", TokenKind::KwWhen}, {"only", TokenKind::KwOnly},
    {"given", TokenKind::KwGiven}, {"amount", TokenKind::KwAmount}, {"time", TokenKind::KwTime},
    {"duration", TokenKind::KwDuration}, {"hash", TokenKind::KwHash}, {"text", TokenKind::KwTextTy},
    {"address", TokenKind::KwAddress}, {"choice", TokenKind::KwChoice}, {"pq_key", TokenKind::KwPqKey},
    {"bytes", TokenKind::KwBytes}, {"bool", TokenKind::KwBool}, {"ciphertext", TokenKind::KwCiphertext},
    {"map", TokenKind::KwMap}, {"priority_queue", TokenKind::KwPriorityQueue}, {"shares", TokenKind::KwShares},
    {"field", TokenKind::KwField}, {"event", TokenKind::KwEvent}, {"error", TokenKind::KwError},
    {"struct", TokenKind::KwStruct}, {"credential", TokenKind::KwCredential}, {"version", TokenKind::KwVersion},
    {"match", TokenKind::KwMatch}, {"let", TokenKind::KwLet}, {"return", TokenKind::KwReturn},
    {"for", TokenKind::KwFor}, {"each", TokenKind::KwEach}, {"in", TokenKind::KwIn},
    {"if", TokenKind::KwIf}, {"else", TokenKind::KwElse}, {"encrypted_when", TokenKind::KwEncryptedWhen},
    {"otherwise", TokenKind::KwOtherwise}, {"try_action", TokenKind::KwTryAction}, {"catch", TokenKind::KwCatch},
    {"revert_with", TokenKind::KwRevertWith}, {"on_destroy", TokenKind::KwOnDestroy},
    {"migrate", TokenKind::KwMigrate}, {"from", TokenKind::KwFrom}, {"to", TokenKind::KwTo},
    {"anchored_on", TokenKind::KwAnchoredOn}, {"upgradeable_by", TokenKind::KwUpgradeableBy},
    {"selective_disclosure", TokenKind::KwSelectiveDisclosure}, {"using", TokenKind::KwUsing},
    {"as", TokenKind::KwAs}, {"returns", TokenKind::KwReturns}, {"import", TokenKind::KwImport},
    {"emit", TokenKind::KwEmit}, {"transfer", TokenKind::KwTransfer}, {"append", TokenKind::KwAppend},
    {"discard", TokenKind::KwDiscard}, {"delete", TokenKind::KwDelete}, {"verified_by", TokenKind::KwVerifiedBy},
    {"pq_signed", TokenKind::KwPqSigned}, {"vdf_locked", TokenKind::KwVdfLocked},
    {"external", TokenKind::KwExternal}, {"contract", TokenKind::KwContract}, {"function", TokenKind::KwFunction},
}};

// The table holds exactly true, false, _ and each keyword kind once, keywords in kind order.
constexpr bool keyword_table_matches_kinds() {
  if (kKeywords[0].kind != TokenKind::True || kKeywords[1].kind != TokenKind::False ||
      kKeywords[2].kind != TokenKind::Underscore) {
    return false;
  }
  constexpr std::size_t first = static_cast<std::size_t>(TokenKind::KwModule);
  constexpr std::size_t last = static_cast<std::size_t>(TokenKind::KwFunction);
  if (kKeywords.size() != 3 + (last - first + 1)) return false;
  for (std::size_t i = 3; i < kKeywords.size(); ++i) {
    if (static_cast<std::size_t>(kKeywords[i].kind) != first + (i - 3)) return false;
  }
  return true;
}
static_assert(keyword_table_matches_kinds(), "keyword table out of step with TokenKind");

// The reserved kind for `word` (True, False, Underscore or a keyword), or Ident when the
// word is not reserved; the caller attaches the identifier text to an Ident token.
TokenKind resolve_keyword(std::string_view word);

// The reserved word of a True, False, Underscore or keyword kind; empty for other kinds.
std::string_view keyword_text(TokenKind kind);

}  // namespace zerlinth::lexer
