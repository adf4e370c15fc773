#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "evm/abi.h"
#include "evm/config.h"
#include "evm/storage.h"
#include "ir/module.h"

namespace zerlinth::evm {

// What a deployment can be checked against: the compiler, the source and the settings that made
// the code, and the standards its surface implements. The back end fills what it knows; the
// command line adds the source and the optimizer setting.
struct CompilationMetadata {
  std::string compiler = "zerlinthc";
  std::string compiler_version = "0.9.6";
  std::string source;         // the file as named on the command line, "<stdin>" for `-`
  std::string source_keccak;  // 0x-prefixed Keccak-256 of the source text
  bool optimize = true;       // false for `-O0`
  std::string profile = "default";
  std::vector<std::pair<std::string, std::string>> standards;  // name -> version, in order
  std::vector<std::string> mocked_crypto;                      // "fhe", "zk", "pq", "amnesia"
  bool metadata_flag = false;
  bool finalized = true;  // always true; nothing reads it
};

// Everything the back end produces for one module.
struct EvmArtifact {
  std::vector<std::uint8_t> bytecode;  // constructor followed by the runtime
  std::vector<std::uint8_t> runtime;
  std::string abi;
  StorageLayout storage_layout;
  CompilationMetadata metadata;
  std::vector<diag::Diagnostic> diagnostics;
  std::map<std::string, Selector> selectors;  // function name -> selector
  // Where each label of the runtime landed (function entries, blocks, `__revert__`), in
  // ascending offset order; the listing of `zerlinthc asm` shows them.
  std::vector<std::pair<std::string, std::uint32_t>> runtime_labels;
};

}  // namespace zerlinth::evm
