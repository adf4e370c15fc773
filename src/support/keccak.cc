#include "support/keccak.h"

#include <cryptopp/keccak.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace zerlinth {
namespace {

// Hashes of short texts (signatures, event and error names) already computed. The server
// compiles the whole document on every edit, and nearly every signature is the same as in
// the compile before; a hash costs thousands of instructions, a lookup a few dozen. The
// table is bounded: when full it starts over.
class ShortTextHashes {
 public:
  static constexpr std::size_t kMaxLength = 128;

  Hash256 hash(std::string_view text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto found = hashes_.find(text); found != hashes_.end()) return found->second;
    }
    const Hash256 digest = keccak256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::lock_guard<std::mutex> lock(mutex_);
    if (hashes_.size() >= kMaxEntries) hashes_.clear();
    hashes_.emplace(std::string(text), digest);
    return digest;
  }

 private:
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 15;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::mutex mutex_;
  std::unordered_map<std::string, Hash256, TextHash, std::equal_to<>> hashes_;
};

ShortTextHashes& short_text_hashes() {
  static ShortTextHashes table;
  return table;
}

}  // namespace

Hash256 keccak256(std::span<const std::uint8_t> bytes) {
  CryptoPP::Keccak_256 hash;
  hash.Update(bytes.data(), bytes.size());
  Hash256 digest{};
  hash.Final(digest.data());
  return digest;
}

Hash256 keccak256(std::string_view text) {
  if (text.size() <= ShortTextHashes::kMaxLength) return short_text_hashes().hash(text);
  return keccak256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::array<std::uint8_t, 4> selector_of(std::string_view text) {
  const Hash256 digest = keccak256(text);
  return {digest[0], digest[1], digest[2], digest[3]};
}

}  // namespace zerlinth
