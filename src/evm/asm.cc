#include "evm/asm.h"

#include <unordered_map>

#include "support/overloaded.h"

namespace zerlinth::evm {

std::uint32_t AsmOp::size() const {
  return std::visit(Overloaded{
                        [](const Op&) -> std::uint32_t { return 1; },
                        [](const Push& p) -> std::uint32_t { return 1 + static_cast<std::uint32_t>(p.bytes.size()); },
                        [](const Push0&) -> std::uint32_t { return 1; },
                        [](const Label&) -> std::uint32_t { return 1; },
                        [](const PushLabel&) -> std::uint32_t { return 3; },
                    },
                    node);
}

void Assembler::push_u32(std::uint32_t n) {
  std::vector<std::uint8_t> bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    auto byte = static_cast<std::uint8_t>(n >> shift);
    if (byte != 0 || !bytes.empty() || shift == 0) bytes.push_back(byte);
  }
  push_bytes(std::move(bytes));
}

Assembled assemble(const std::vector<AsmOp>& ops) {
  Assembled out;
  std::unordered_map<std::string, std::uint32_t> offsets;
  std::uint32_t offset = 0;
  for (const AsmOp& op : ops) {
    if (const auto* label = std::get_if<AsmOp::Label>(&op.node)) {
      offsets.insert_or_assign(label->name, offset);
      out.labels.emplace_back(label->name, offset);
      if (offset > 0xFFFF) out.far_labels.push_back(label->name);
    }
    offset += op.size();
  }

  out.bytes.reserve(offset);
  for (const AsmOp& op : ops) {
    std::visit(Overloaded{
                   [&](const AsmOp::Op& o) { out.bytes.push_back(o.byte); },
                   [&](const AsmOp::Push& p) {
                     if (p.bytes.size() > 32) ++out.invalid_pushes;
                     out.bytes.push_back(static_cast<std::uint8_t>(PUSH0 + p.bytes.size()));
                     out.bytes.insert(out.bytes.end(), p.bytes.begin(), p.bytes.end());
                   },
                   [&](const AsmOp::Push0&) { out.bytes.push_back(PUSH0); },
                   [&](const AsmOp::Label&) { out.bytes.push_back(JUMPDEST); },
                   [&](const AsmOp::PushLabel& l) {
                     out.bytes.push_back(PUSH2);
                     auto found = offsets.find(l.name);
                     if (found == offsets.end()) {
                       out.unresolved.push_back({l.name, static_cast<std::uint32_t>(out.bytes.size())});
                       out.bytes.push_back(0);
                       out.bytes.push_back(0);
                       return;
                     }
                     out.bytes.push_back(static_cast<std::uint8_t>(found->second >> 8));
                     out.bytes.push_back(static_cast<std::uint8_t>(found->second));
                   },
               },
               op.node);
  }
  return out;
}

}  // namespace zerlinth::evm
