/*
 * Turns code bytes into a text listing in one forward walk. Labels are sorted by offset first and
 * merged in as the walk reaches them, so a single iterator that only moves forward serves them
 * all. The opcode table gives each byte's mnemonic and immediate length, and that length decides
 * how far the walk steps.
 */
#include "cli/asm_listing.h"

#include <algorithm>
#include <cstddef>

#include "evm/opcodes.h"
#include "support/fill.h"

namespace zerlinth::cli {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

void append_hex_byte(std::string& out, std::uint8_t byte) {
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// Four digits up to 0xFFFF and eight beyond: 0x1A2 gives 01a2, 0x10000 gives 00010000.
std::string offset_text(std::size_t offset) {
  std::string out;
  for (int shift = offset > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) out += kDigits[(offset >> shift) & 0x0F];
  return out;
}

}  // namespace

std::string render_listing(std::span<const std::uint8_t> code,
                           const std::vector<std::pair<std::string, std::uint32_t>>& labels) {
  std::vector<std::pair<std::string, std::uint32_t>> sorted = labels;
  // Stable, so labels that share an offset keep the caller's order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  auto next_label = sorted.begin();

  std::string out;
  std::size_t offset = 0;
  while (offset < code.size()) {
    // Labels that fall inside push data (they never should) are shown where they land.
    for (; next_label != sorted.end() && next_label->second <= offset; ++next_label) {
      out += fill("{}:\n", {next_label->first});
    }
    const std::uint8_t byte = code[offset];
    const evm::EvmOpInfo* info = evm::evm_op_info(byte);
    out += "  " + offset_text(offset) + "  ";
    if (info == nullptr) {
      out += "INVALID 0x";
      append_hex_byte(out, byte);
      out += '\n';
      // An unknown byte counts as one step, so decoding resumes at the very next byte.
      ++offset;
      continue;
    }
    out += info->mnemonic;
    const std::size_t wanted = info->immediate;
    // The extra 1 is the opcode itself. The loop condition keeps offset below the size, so the
    // subtraction cannot wrap; a push that wants 4 bytes with 2 left gets 2.
    const std::size_t available = std::min(wanted, code.size() - offset - 1);
    if (wanted > 0) {
      out += " 0x";
      for (std::size_t i = 0; i < available; ++i) append_hex_byte(out, code[offset + 1 + i]);
      if (available < wanted) out += fill(" (cut short: {} of {} bytes)", {std::to_string(available), std::to_string(wanted)});
    }
    out += '\n';
    offset += 1 + available;
  }
  // Labels beyond the start of the last instruction, such as one at the end of the code, are still
  // listed.
  for (; next_label != sorted.end(); ++next_label) out += fill("{}:\n", {next_label->first});
  return out;
}

}  // namespace zerlinth::cli
