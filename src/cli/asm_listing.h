#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zerlinth::cli {

// The code as a listing for `zerlinthc asm`: one instruction a line with its offset (four hex
// digits), its mnemonic and any push data in hex; each label on a line of its own ("name:")
// just before the instruction at its offset. A byte that is no instruction shows as
// "INVALID 0xNN" and a push cut short by the end of the code says so.
std::string render_listing(std::span<const std::uint8_t> code,
                           const std::vector<std::pair<std::string, std::uint32_t>>& labels);

}  // namespace zerlinth::cli
