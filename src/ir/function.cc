#include "ir/function.h"

namespace zerlinth::ir {

IrBlock* IrFunction::find_block(BlockId id) {
  for (IrBlock& block : blocks) {
    if (block.id == id) return &block;
  }
  return nullptr;
}

const IrBlock* IrFunction::find_block(BlockId id) const {
  for (const IrBlock& block : blocks) {
    if (block.id == id) return &block;
  }
  return nullptr;
}

types::Ty IrFunction::type_of(Value value) const {
  auto found = value_types.find(value);
  return found == value_types.end() ? types::Ty::unknown() : found->second;
}

const ValueInfo* IrFunction::info_of(Value value) const {
  // Values are created in order, so the entry for value n is usually at position n.
  if (value.index < values.size() && values[value.index].first == value) return &values[value.index].second;
  for (const auto& [id, info] : values) {
    if (id == value) return &info;
  }
  return nullptr;
}

}  // namespace zerlinth::ir
