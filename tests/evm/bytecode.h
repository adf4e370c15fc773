#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "evm/opcodes.h"

namespace zerlinth::evm::testing {

// Expected EVM code built instruction by instruction: `Bytecode().push(0x80).op(MSTORE)`.
class Bytecode {
 public:
  Bytecode() = default;

  // The shortest PUSH1-PUSH32 of `n`; zero is PUSH1 0x00 (use `push0` for PUSH0).
  Bytecode& push(unsigned __int128 n) {
    std::vector<std::uint8_t> bytes;
    for (int shift = 120; shift >= 0; shift -= 8) {
      auto byte = static_cast<std::uint8_t>(n >> shift);
      if (byte != 0 || !bytes.empty() || shift == 0) bytes.push_back(byte);
    }
    return push_bytes(bytes);
  }
  // PUSHk of exactly these bytes.
  Bytecode& push_bytes(std::span<const std::uint8_t> bytes) {
    bytes_.push_back(static_cast<std::uint8_t>(PUSH0 + bytes.size()));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytecode& push_bytes(std::initializer_list<std::uint8_t> bytes) {
    return push_bytes(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
  }
  // PUSH2 of a code offset, as a label reference assembles.
  Bytecode& push_offset(std::uint32_t offset) {
    return push_bytes({static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)});
  }
  Bytecode& push0() { return op(PUSH0); }
  // Loading and storing the memory word of IR value number `v` (at 0x80 + 32·v).
  Bytecode& load(std::uint32_t v) { return push(0x80 + 32 * std::uint64_t{v}).op(MLOAD); }
  Bytecode& store(std::uint32_t v) { return push(0x80 + 32 * std::uint64_t{v}).op(MSTORE); }
  // PUSH0 PUSH0 RETURN: the end of a block that returns nothing.
  Bytecode& stop() { return push0().push0().op(RETURN); }
  Bytecode& op(std::uint8_t byte) {
    bytes_.push_back(byte);
    return *this;
  }
  Bytecode& ops(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytecode& append(const Bytecode& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  operator const std::vector<std::uint8_t>&() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// "PUSH1 0x80 MSTORE ..." for readable failure output; unknown bytes show as hex.
inline std::string disassemble(const std::vector<std::uint8_t>& code) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (!out.empty()) out += ' ';
    const EvmOpInfo* info = evm_op_info(code[i]);
    if (info == nullptr) {
      out += "0x";
      out += kDigits[code[i] >> 4];
      out += kDigits[code[i] & 0xF];
      continue;
    }
    out += info->mnemonic;
    if (info->immediate == 0) continue;
    out += " 0x";
    for (std::size_t k = 1; k <= info->immediate && i + k < code.size(); ++k) {
      out += kDigits[code[i + k] >> 4];
      out += kDigits[code[i + k] & 0xF];
    }
    i += info->immediate;
  }
  return out;
}

}  // namespace zerlinth::evm::testing
