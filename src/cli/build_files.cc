/*
 * Turns a compiled artifact into the names and texts of the build's output files, without writing
 * them to disk. Code goes through hex_text, the ABI is passed on as it is, and layout and metadata
 * are assembled as JSON. The JSON type keeps insertion order, so the order of the assignments is
 * the order of the keys in the output. Layout entries recurse through a field's inner entry and
 * its members to describe nested storage.
 */
#include "cli/build_files.h"

#include <nlohmann/json.hpp>

#include "evm/storage.h"
#include "support/fill.h"

namespace zerlinth::cli {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kDigits[] = "0123456789abcdef";

// A 32-byte big-endian word as 0x-prefixed hex without leading zeros ("0x0" for zero).
std::string slot_text(const std::array<std::uint8_t, 32>& slot) {
  std::string digits = hex_text(slot);
  // The 32 bytes give 64 digits. A word whose last byte is 0x0a and the rest zero prints as 0xa;
  // an all-zero word has no such digit and takes the npos branch.
  std::size_t first = digits.find_first_not_of('0');
  return "0x" + (first == std::string::npos ? std::string("0") : digits.substr(first));
}

std::array<std::uint8_t, 32> word_of(std::uint32_t value) {
  std::array<std::uint8_t, 32> word{};
  // Fills the last four bytes, lowest byte last: 0x0102 puts 0x02 in word[31] and 0x01 in
  // word[30].
  for (int i = 0; i < 4; ++i) word[31 - i] = static_cast<std::uint8_t>(value >> (8 * i));
  return word;
}

// Builds a reserved slot's entry up to its offset; layout_json adds the encoding after it, which
// gives the same key order as a named field has.
Json entry(std::string_view name, std::string_view ty, const std::array<std::uint8_t, 32>& slot, std::uint32_t size,
           std::uint32_t offset) {
  Json out = Json::object();
  out["name"] = name;
  out["type"] = ty;
  out["slot"] = slot_text(slot);
  out["size"] = size;
  out["offset"] = offset;
  return out;
}

// A field (`named`) or a description of what a map or list holds: the keys of a field without
// `name` and `slot`, then `encoding` and the keys of its encoding.
Json layout_entry(const evm::StorageEntry& field, bool named) {
  Json out = Json::object();
  if (named) out["name"] = field.name;
  out["type"] = field.ty;
  if (named) out["slot"] = slot_text(field.slot);
  out["size"] = field.size;
  out["offset"] = field.offset;
  out["encoding"] = field.encoding;
  if (field.encoding == "mapping") {
    out["key"] = field.key;
    // The inner entry describes the mapping's value, so a mapping of mappings nests one object in
    // another, each with its own key. Without an inner entry the key "value" is left out.
    if (!field.inner.empty()) out["value"] = layout_entry(field.inner.front(), false);
  } else if (field.encoding == "dynamic_array" && !field.inner.empty()) {
    out["element"] = layout_entry(field.inner.front(), false);
  } else if (field.slots != 0) {
    // Reached by other encodings with a nonzero slot count, and also by a dynamic array that has
    // no inner entry. With a count of zero neither "slots" nor "members" appears.
    out["slots"] = field.slots;
    Json members = Json::array();
    for (const evm::StorageEntry& member : field.members) {
      Json entry = Json::object();
      entry["name"] = member.name;
      entry["type"] = member.ty;
      entry["slot"] = slot_text(member.slot);
      // The unnamed form carries no name or slot, so copying its keys cannot disturb those set
      // above. The type is already in place too, which leaves size, offset, encoding and what
      // follows to be appended.
      const Json description = layout_entry(member, false);
      for (const auto& [key, value] : description.items()) {
        if (key != "type") entry[key] = value;
      }
      members.push_back(std::move(entry));
    }
    out["members"] = std::move(members);
  }
  return out;
}

// Only a count of exactly 1 takes the singular, so zero reads as "0 functions".
std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    // High half first, so 0x4f becomes "4" and then "f".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

std::string layout_json(const evm::StorageLayout& layout) {
  Json out = Json::array();
  for (const evm::StorageEntry& field : layout) out.push_back(layout_entry(field, true));
  // The lock holds 0 or 1 in a whole word; the deployer slot holds an address.
  for (Json reserved : {entry("<reserved: reentrancy-lock slot>", "uint256", word_of(evm::kReentrancyLockSlot), 32, 0),
                        entry("<reserved: deployer-auth slot>", "address", word_of(evm::kDeployerSlot), 20, 0)}) {
    // Set here because entry leaves it out; it must come last to match the key order of the
    // fields.
    reserved["encoding"] = "inplace";
    out.push_back(std::move(reserved));
  }
  // Field names are source identifiers; replace rather than throw on anything malformed.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string metadata_json(const evm::CompilationMetadata& metadata) {
  Json out = Json::object();
  out["compiler"] = metadata.compiler;
  out["compiler_version"] = metadata.compiler_version;
  out["source"] = metadata.source;
  out["source_keccak256"] = metadata.source_keccak;
  out["optimizer"] = metadata.optimize;
  out["profile"] = metadata.profile;
  Json standards = Json::object();
  // Names become keys, so a repeated name would keep its first place and take the last version.
  for (const auto& [name, version] : metadata.standards) standards[name] = version;
  out["standards"] = std::move(standards);
  out["mocked_crypto"] = metadata.mocked_crypto;
  out["metadata_flag"] = metadata.metadata_flag;
  out["finalized"] = metadata.finalized;
  // An indent of -1 puts the whole object on one line, and bytes that are not valid UTF-8 are
  // replaced instead of making dump throw.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<BuildFile> build_files(std::string_view construct, const evm::EvmArtifact& artifact) {
  // An owned string, because a string_view cannot be joined to the suffixes with +.
  const std::string base(construct);
  return {
      {base + ".bin", hex_text(artifact.bytecode)},
      {base + ".runtime.bin", hex_text(artifact.runtime)},
      {base + ".abi.json", artifact.abi},
      {base + ".layout.json", layout_json(artifact.storage_layout)},
      {base + ".meta.json", metadata_json(artifact.metadata)},
  };
}

std::string build_summary(std::string_view construct, std::size_t runtime_size, std::uint32_t limit,
                          std::size_t functions, std::size_t selectors) {
  // The limit is only printed, not compared: a runtime size above it gives the same line.
  return fill("zerlinthc: built `{}`: runtime {} of {} bytes (EIP-170 limit), {}, {}\n",
              {construct, std::to_string(runtime_size), std::to_string(limit), plural(functions, "function", "functions"),
               plural(selectors, "selector", "selectors")});
}

}  // namespace zerlinth::cli
