#include "support/keccak.h"

#include <cryptopp/keccak.h>

namespace zerlinth {

Hash256 keccak256(std::span<const std::uint8_t> bytes) {
  CryptoPP::Keccak_256 hash;
  hash.Update(bytes.data(), bytes.size());
  Hash256 digest{};
  hash.Final(digest.data());
  return digest;
}

Hash256 keccak256(std::string_view text) {
  return keccak256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::array<std::uint8_t, 4> selector_of(std::string_view text) {
  const Hash256 digest = keccak256(text);
  return {digest[0], digest[1], digest[2], digest[3]};
}

}  // namespace zerlinth
