#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zerlinth {

// The value of one hexadecimal digit (either case), or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digit of a value 0-15, lower-case unless `upper`.
constexpr char hex_digit(unsigned value, bool upper = false) {
  return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF];
}

// Appends the two digits of `byte`, high digit first.
inline void append_hex_byte(std::string& out, std::uint8_t byte, bool upper = false) {
  out += hex_digit(byte >> 4, upper);
  out += hex_digit(byte, upper);
}

// The lower-case digits of `bytes`, two per byte, without a prefix.
inline std::string hex_string(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) append_hex_byte(out, byte);
  return out;
}

}  // namespace zerlinth
