#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evm/artifact.h"

namespace zerlinth::cli {

// One file `zerlinthc build` writes: its name inside the output directory and its text.
struct BuildFile {
  std::string name;
  std::string contents;
};

// The five files of the construct `construct`: N.bin (deployment code in hex), N.runtime.bin,
// N.abi.json (the ABI exactly as the back end emits it), N.layout.json and N.meta.json.
std::vector<BuildFile> build_files(std::string_view construct, const evm::EvmArtifact& artifact);

// Lower-case hex of `bytes`, without a prefix.
std::string hex_text(std::span<const std::uint8_t> bytes);

// The storage layout as one JSON array: every field in order ({"name", "type", "slot" as
// 0x-prefixed hex, "size", "offset"}), then the two reserved slots as entries of their own.
std::string layout_json(const evm::StorageLayout& layout);

// The compilation metadata as one JSON object, keys in the metadata's order.
std::string metadata_json(const evm::CompilationMetadata& metadata);

// The line `build` prints to standard error: the runtime size against the limit, the number
// of functions and of selectors.
std::string build_summary(std::string_view construct, std::size_t runtime_size, std::uint32_t limit,
                          std::size_t functions, std::size_t selectors);

}  // namespace zerlinth::cli
