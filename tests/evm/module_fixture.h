#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ir/module.h"

// Small IR modules built by hand: the back end reads nothing but the IR.
namespace zerlinth::evm::testing {

using types::Ty;

// A field declared at position `id`, optionally with an explicit slot.
inline ir::IrField field(std::string name, Ty ty, std::uint32_t id, std::optional<std::uint32_t> slot = std::nullopt) {
  ir::IrField out;
  out.name = std::move(name);
  out.ty = std::move(ty);
  out.id = ir::GlobalId{id};
  out.slot = slot;
  return out;
}

// Appends a block ending in `terminator`.
inline void add_block(ir::IrFunction& function, ir::Terminator terminator, std::vector<ir::Instr> instrs = {}) {
  ir::IrBlock block;
  block.id = ir::BlockId{static_cast<std::uint32_t>(function.blocks.size())};
  block.instrs = std::move(instrs);
  block.terminator = std::move(terminator);
  function.blocks.push_back(std::move(block));
}

// A function with the given parameters and result and one entry block returning nothing.
inline ir::IrFunction function(std::string name, ir::FunctionKind kind,
                               std::vector<std::pair<std::string, Ty>> params = {},
                               std::optional<Ty> ret = std::nullopt) {
  ir::IrFunction out;
  out.name.name = std::move(name);
  out.kind = kind;
  for (auto& [param_name, ty] : params) {
    const ir::Value value{static_cast<std::uint32_t>(out.params.size())};
    out.value_types.emplace(value, ty);
    ir::IrParam param;
    param.name = std::move(param_name);
    param.ty = std::move(ty);
    param.value = value;
    out.params.push_back(std::move(param));
  }
  out.ret = std::move(ret);
  add_block(out, ir::Terminator::Return{});
  return out;
}

// A fresh value of `function` with the recorded type `ty`.
inline ir::Value typed_value(ir::IrFunction& function, Ty ty) {
  const ir::Value value{static_cast<std::uint32_t>(function.value_types.size())};
  function.value_types.emplace(value, std::move(ty));
  return value;
}

// Lower-case hex of a byte array, without prefix.
template <class Bytes>
std::string hex(const Bytes& bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

}  // namespace zerlinth::evm::testing
