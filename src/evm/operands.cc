#include "evm/codegen.h"

#include "evm/diag.h"
#include "support/duration.h"
#include "support/overloaded.h"

namespace zerlinth::evm {
unsigned __int128 duration_seconds(const ir::IrConstant::Duration& duration) {
  return static_cast<unsigned __int128>(duration.n) * seconds_per_unit(duration.unit);
}

const ir::IrConstant* Codegen::as_const(ir::Value value) const {
  const ir::ValueInfo* info = scope_.fn->info_of(value);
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
  push_offset(a, 0x80 + 32 * static_cast<std::uint64_t>(value.index));
}

void Codegen::load_operand(Assembler& a, ir::Value value) {
  const ir::IrConstant* constant = as_const(value);
  if (constant == nullptr) {
    push_value_slot(a, value);
    a.op(MLOAD);
    return;
  }
  std::visit(Overloaded{
                 [&](const ir::IrConstant::Integer& c) { a.push_word(c.value); },
                 [&](const ir::IrConstant::Text&) { a.push0(); },
                 [&](const ir::IrConstant::Hex& c) {
                   if (c.bytes.size() > 32) {
                     auto span = scope_.fn->value_spans.find(value);
                     diagnostics.push_back(diag::constant_too_long(
                         span != scope_.fn->value_spans.end() ? span->second : scope_.fn->name.span, c.bytes.size()));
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
    a.op(POP);
    return;
  }
  push_value_slot(a, *instr.result);
  a.op(MSTORE);
}

std::uint64_t Codegen::area_base(std::uint64_t usual, std::uint64_t bytes) const {
  return usual + bytes <= 0x80 ? usual : scope_.far_area;
}

bool Codegen::is_unmaterialized(ir::Value value) const {
  if (const ir::IrConstant* constant = as_const(value)) return constant->get_if<ir::IrConstant::Text>() != nullptr;
  auto ty = scope_.fn->value_types.find(value);
  if (ty == scope_.fn->value_types.end()) return false;
  return ty->second.is<types::Ty::Text>() || ty->second.is<types::Ty::Bytes>();
}

std::optional<ir::GlobalId> Codegen::storage_root(ir::Value value) const {
  using State = RootSummary::State;
  auto answer = [](const RootSummary& summary) -> std::optional<ir::GlobalId> {
    if (summary.state == State::Field) return summary.field;
    return std::nullopt;
  };
  // Most containers are read straight from their field.
  const ir::Instr* direct = definition(value);
  if (direct != nullptr && direct->opcode.kind() == ir::Opcode::SLoad) return *direct->opcode.global();
  if (const RootSummary* known = scope_.roots.find(value.index); known != nullptr && known->state != State::Unset) {
    return answer(*known);
  }

  // The walk gathers the fields of every value reachable through writes, coercions and block
  // parameters; a value asked about before stands for everything reachable from it.
  RootSummary found{State::Empty, {}};
  auto merge = [&](const RootSummary& more) {
    if (more.state == State::Mixed || (more.state == State::Field && found.state == State::Field &&
                                       found.field != more.field)) {
      found.state = State::Mixed;
    } else if (more.state == State::Field) {
      found = more;
    }
  };
  const std::uint32_t walk = ++scope_.walks;
  std::vector<ir::Value>& pending = scope_.pending;
  pending.assign(1, value);
  while (!pending.empty() && found.state != State::Mixed) {
    ir::Value v = pending.back();
    pending.pop_back();
    std::uint32_t& mark = scope_.visited.at(v.index);
    if (mark == walk) continue;
    mark = walk;
    if (v != value) {
      if (const RootSummary* known = scope_.roots.find(v.index); known != nullptr && known->state != State::Unset) {
        merge(*known);
        continue;
      }
    }
    if (const ir::Instr* def = definition(v)) {
      const ir::Opcode::Kind kind = def->opcode.kind();
      if (kind == ir::Opcode::SLoad) {
        merge(RootSummary{State::Field, *def->opcode.global()});
        continue;
      }
      // A map write, an append and a coercion stand for the container they were given.
      const bool passes_through = kind == ir::Opcode::MapSet || kind == ir::Opcode::MapDelete ||
                                  kind == ir::Opcode::ListAppend || kind == ir::Opcode::ListSet ||
                                  kind == ir::Opcode::Coerce;
      if (!passes_through || def->operands.empty()) {
        found.state = State::Mixed;
        continue;
      }
      pending.push_back(def->operands[0]);
      continue;
    }
    const std::vector<ir::Value>* incoming = scope_.incoming.find(v.index);
    if (incoming == nullptr || incoming->empty()) {
      found.state = State::Mixed;
      continue;
    }
    for (ir::Value source : *incoming) pending.push_back(source);
  }
  scope_.roots.at(value.index) = found;
  return answer(found);
}

AsmLabel Codegen::instr_label(Assembler& a, std::string_view prefix, const ir::Instr& instr) {
  std::string label = std::string(prefix) + scope_.tag + "_";
  if (instr.result) return a.label(label + std::to_string(instr.result->index));
  return a.label(label + "n" + std::to_string(unnamed_labels_++));
}

}  // namespace zerlinth::evm
