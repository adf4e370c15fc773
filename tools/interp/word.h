/*
 * Holds 256-bit unsigned integers as four 64-bit limbs and does modular arithmetic, bit
 * operations, text parsing and Keccak hashing on them. Operations return new words and leave their
 * operands unchanged, so there is no shared state or call order to respect. Limb 0 is the low end,
 * while bytes and hex text are big-endian, so the conversions reverse the order. Wrapping is
 * reported as a flag beside the result, which decimal parsing uses to reject numbers that are too
 * large. Division is built from the shift, comparison and subtraction here, and hashing from the
 * byte conversions.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/keccak.h"

namespace zerlinth::interp {

// An unsigned 256-bit EVM word: four 64-bit limbs, least significant first. Arithmetic here
// is modular; the checked forms say when the exact result does not fit.
struct Word {
  std::array<std::uint64_t, 4> limb{0, 0, 0, 0};

  static Word of(std::uint64_t v) {
    Word w;
    w.limb[0] = v;
    return w;
  }
  static Word max() {
    Word w;
    for (auto& l : w.limb) l = ~std::uint64_t{0};
    return w;
  }
  bool is_zero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
  friend bool operator==(const Word&, const Word&) = default;
  friend bool operator<(const Word& a, const Word& b) {
    // The highest limb that differs decides, so the scan runs from the most significant end; equal
    // words fall through to false.
    for (int i = 3; i >= 0; --i) {
      if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
    }
    return false;
  }

  // Big-endian 32 bytes.
  std::array<std::uint8_t, 32> bytes() const {
    std::array<std::uint8_t, 32> out{};
    // Here i counts bytes from the least significant end: for the value 0x0102, i = 0 puts 0x02 in
    // out[31] and i = 1 puts 0x01 in out[30].
    for (int i = 0; i < 32; ++i) out[31 - i] = static_cast<std::uint8_t>(limb[i / 8] >> (8 * (i % 8)));
    return out;
  }
  static Word from_bytes(const std::uint8_t* data, std::size_t size) {
    Word w;
    // The last `size` bytes of the word, right-aligned (a number).
    for (std::size_t k = 0; k < size && k < 32; ++k) {
      const std::size_t i = size - 1 - k;
      w.limb[k / 8] |= std::uint64_t{data[i]} << (8 * (k % 8));
    }
    return w;
  }
  std::string hex() const {
    static const char* digits = "0123456789abcdef";
    std::string out = "0x";
    for (std::uint8_t b : bytes()) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  }
  static std::optional<Word> parse(std::string_view text) {
    // "0x..." hex or decimal digits.
    Word w;
    if (text.starts_with("0x") || text.starts_with("0X")) {
      text.remove_prefix(2);
      // Leading zeros count towards the 64 digits. With that cap, the shift by 4 for each digit
      // cannot push a set bit off the top.
      if (text.empty() || text.size() > 64) return std::nullopt;
      for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        w = w.shl(4);
        w.limb[0] |= static_cast<std::uint64_t>(d);
      }
      return w;
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      auto [times, over] = w.mul(Word::of(10));
      if (over) return std::nullopt;
      auto [sum, carry] = times.add(Word::of(static_cast<std::uint64_t>(c - '0')));
      if (carry) return std::nullopt;
      w = sum;
    }
    return w;
  }

  // Sum and whether it wrapped.
  std::pair<Word, bool> add(const Word& b) const {
    Word r;
    unsigned __int128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      // The 128-bit total holds two full limbs plus a carry of at most 1, so nothing is lost
      // before the high half moves on.
      carry += static_cast<unsigned __int128>(limb[i]) + b.limb[i];
      r.limb[i] = static_cast<std::uint64_t>(carry);
      carry >>= 64;
    }
    return {r, carry != 0};
  }
  // Difference and whether it borrowed.
  std::pair<Word, bool> sub(const Word& b) const {
    Word r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned __int128 lhs = limb[i];
      // Widened before adding, because a limb of all ones plus a borrow is 2^64 and would wrap to
      // 0 in 64 bits.
      const unsigned __int128 rhs = static_cast<unsigned __int128>(b.limb[i]) + borrow;
      r.limb[i] = static_cast<std::uint64_t>(lhs - rhs);
      borrow = lhs < rhs ? 1 : 0;
    }
    return {r, borrow != 0};
  }
  // Product modulo 2^256 and whether the exact product is larger.
  std::pair<Word, bool> mul(const Word& b) const {
    std::array<std::uint64_t, 8> wide{};
    for (int i = 0; i < 4; ++i) {
      unsigned __int128 carry = 0;
      for (int j = 0; j < 4; ++j) {
        // The largest case, (2^64 - 1)^2 + 2 * (2^64 - 1), is exactly 2^128 - 1, so the
        // accumulator cannot overflow.
        carry += static_cast<unsigned __int128>(limb[i]) * b.limb[j] + wide[i + j];
        wide[i + j] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
      }
      wide[i + 4] = static_cast<std::uint64_t>(carry);
    }
    Word r;
    for (int i = 0; i < 4; ++i) r.limb[i] = wide[i];
    return {r, (wide[4] | wide[5] | wide[6] | wide[7]) != 0};
  }
  bool bit(int i) const { return (limb[i / 64] >> (i % 64)) & 1; }
  // Quotient and remainder; the divisor must not be zero.
  std::pair<Word, Word> divmod(const Word& d) const {
    Word q, r;
    // Binary long division from the top bit. Before each shift r is at most the dividend's bits
    // above i, hence below 2^255, so shl(1) loses nothing even for a divisor near 2^256.
    for (int i = 255; i >= 0; --i) {
      r = r.shl(1);
      if (bit(i)) r.limb[0] |= 1;
      if (!(r < d)) {
        r = r.sub(d).first;
        q.limb[i / 64] |= std::uint64_t{1} << (i % 64);
      }
    }
    return {q, r};
  }
  Word shl(unsigned n) const {
    if (n >= 256) return Word{};
    Word r;
    const unsigned limbs = n / 64, bits = n % 64;
    for (int i = 3; i >= 0; --i) {
      const int src = i - static_cast<int>(limbs);
      if (src < 0) continue;
      r.limb[i] = limb[src] << bits;
      // A shift by 64 is undefined in C++, so whole-limb shifts skip this line. For n = 68, limbs
      // is 1 and bits is 4: limb 2 gets limb[1] << 4 joined with limb[0] >> 60.
      if (bits != 0 && src >= 1) r.limb[i] |= limb[src - 1] >> (64 - bits);
    }
    return r;
  }
  Word shr(unsigned n) const {
    if (n >= 256) return Word{};
    Word r;
    const unsigned limbs = n / 64, bits = n % 64;
    for (int i = 0; i < 4; ++i) {
      const unsigned src = i + limbs;
      if (src > 3) continue;
      r.limb[i] = limb[src] >> bits;
      if (bits != 0 && src + 1 <= 3) r.limb[i] |= limb[src + 1] << (64 - bits);
    }
    return r;
  }
  Word band(const Word& b) const {
    Word r;
    for (int i = 0; i < 4; ++i) r.limb[i] = limb[i] & b.limb[i];
    return r;
  }
  Word bor(const Word& b) const {
    Word r;
    for (int i = 0; i < 4; ++i) r.limb[i] = limb[i] | b.limb[i];
    return r;
  }
  Word bxor(const Word& b) const {
    Word r;
    for (int i = 0; i < 4; ++i) r.limb[i] = limb[i] ^ b.limb[i];
    return r;
  }
  Word bnot() const {
    Word r;
    for (int i = 0; i < 4; ++i) r.limb[i] = ~limb[i];
    return r;
  }
  // Whether the value fits in `bits` bits.
  bool fits(unsigned bits) const { return shr(bits).is_zero(); }
};

// Keccak-256 of the 32-byte big-endian forms of `words`, joined.
inline Word keccak_words(std::initializer_list<Word> words) {
  std::string data;
  for (const Word& w : words) {
    auto b = w.bytes();
    data.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  Hash256 h = keccak256(std::string_view(data));
  return Word::from_bytes(h.data(), h.size());
}

}  // namespace zerlinth::interp
