/*
 * Emits the code that brings IR values onto the EVM stack and keeps results in memory, where each
 * value index has its own 32-byte word. Loading an operand first looks for a constant in the
 * current function's value info, then either builds it in place or reads the value's word. The
 * lookups and label names depend on `scope_`, so it must describe the function being emitted
 * before they are used.
 */
#include "evm/generator.h"

#include "evm/diag.h"
#include "support/duration.h"
#include "support/overloaded.h"

namespace zerlinth::evm {
unsigned __int128 duration_seconds(const ir::IrConstant::Duration& duration) {
  // The count is widened before the multiplication, so the product is formed in 128 bits.
  return static_cast<unsigned __int128>(duration.n) * seconds_per_unit(duration.unit);
}

const ir::IrConstant* Codegen::as_const(ir::Value value) const {
  const ir::ValueInfo* info = scope_.fn->info_of(value);
  // Null covers both a value without info and one that is not a constant; `load_operand` then
  // reads the memory word.
  if (info == nullptr) return nullptr;
  const auto* constant = info->get_if<ir::ValueInfo::Const>();
  return constant != nullptr ? &*constant->constant : nullptr;
}

const ir::Instr* Codegen::definition(ir::Value value) const { return scope_.definitions.get(value.index); }

const ir::IrBlock* Codegen::block_of(ir::BlockId id) const { return scope_.blocks.get(id.index); }

void Codegen::push_offset(Assembler& a, std::uint64_t n, bool zero_as_push0) {
  if (n == 0 && zero_as_push0) {
    a.push0();
    return;
  }
  a.push_word(n);
}

void Codegen::push_value_slot(Assembler& a, ir::Value value) {
  // Value 3 lives at 0x80 + 96 = 0xE0.
  push_offset(a, 0x80 + 32 * static_cast<std::uint64_t>(value.index));
}

void Codegen::load_operand(Assembler& a, ir::Value value) {
  const ir::IrConstant* constant = as_const(value);
  // A constant marked in `held` is read from its word like a computed value.
  if (constant == nullptr || scope_.held.get(value.index) != 0) {
    push_value_slot(a, value);
    a.op(MLOAD);
    return;
  }
  if (scope_.heap && holds_bytes(value)) {
    // A text or byte-string constant is built anew where it is used; a placeholder of such a
    // type (the zero the lowering gives a value it could not compute) is the empty string.
    if (const auto* text = constant->get_if<ir::IrConstant::Text>()) {
      return materialize_bytes(a, std::span(reinterpret_cast<const std::uint8_t*>(text->value.data()), text->value.size()));
    }
    if (const auto* hex = constant->get_if<ir::IrConstant::Hex>()) return materialize_bytes(a, hex->bytes);
    return materialize_bytes(a, {});
  }
  std::visit(Overloaded{
                 [&](const ir::IrConstant::Integer& c) { a.push_word(c.value); },
                 [&](const ir::IrConstant::Text&) { a.push0(); },
                 [&](const ir::IrConstant::Hex& c) {
                   if (c.bytes.size() > 32) {
                     auto span = scope_.fn->value_spans.find(value);
                     diagnostics.push_back(diag::constant_too_long(
                         span != scope_.fn->value_spans.end() ? span->second : scope_.fn->name.span, c.bytes.size()));
                     // The zero still leaves one word on the stack, as the other cases do, so
                     // emission can go on after the diagnostic.
                     a.push0();
                     return;
                   }
                   a.push_bytes(c.bytes);
                 },
                 [&](const ir::IrConstant::Bool& c) { a.push_bytes({static_cast<std::uint8_t>(c.value ? 1 : 0)}); },
                 [&](const ir::IrConstant::Duration& c) {
                   // A duration is its number of seconds: `7 days` is 604800.
                   a.push_word(duration_seconds(c));
                 },
                 [&](const ir::IrConstant::Address& c) { a.push_bytes({c.bytes.begin(), c.bytes.end()}); },
                 [&](const ir::IrConstant::Hash& c) { a.push_bytes({c.bytes.begin(), c.bytes.end()}); },
                 [&](const ir::IrConstant::ZeroAddress&) { a.push0(); },
             },
             constant->node);
}

void Codegen::mstore_result(Assembler& a, const ir::Instr& instr) {
  if (!instr.result) {
    // The word must leave the stack even when nothing names it, or later stack positions would
    // shift.
    a.op(POP);
    return;
  }
  push_value_slot(a, *instr.result);
  a.op(MSTORE);
}

std::uint64_t Codegen::area_base(std::uint64_t usual, std::uint64_t bytes) const {
  // Value words begin at 0x80, so an area may end there but not pass it: 64 bytes at 0x40 stay, 96
  // bytes move to `far_area`.
  return usual + bytes <= 0x80 ? usual : scope_.far_area;
}

AsmLabel Codegen::instr_label(Assembler& a, std::string_view prefix, const ir::Instr& instr) {
  std::string label = std::string(prefix) + scope_.tag + "_";
  if (instr.result) return a.label(label + std::to_string(instr.result->index));
  // The "n" keeps counter names apart from result indices: "n3" never equals "3".
  return a.label(label + "n" + std::to_string(unnamed_labels_++));
}

}  // namespace zerlinth::evm
