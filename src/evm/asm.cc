/*
 * Emits EVM bytecode with blank jump targets, then fills them in once every offset is known.
 * Assembler appends code and records where labels are defined and used; resolve() joins the two
 * lists by label index. Bad pushes and labels are recorded in the result, not thrown, so the
 * caller has to check it.
 */
#include "evm/asm.h"

namespace zerlinth::evm {

void Assembler::push_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > 32) ++code_.invalid_pushes;
  code_.bytes.push_back(static_cast<std::uint8_t>(PUSH0 + bytes.size()));
  code_.bytes.insert(code_.bytes.end(), bytes.begin(), bytes.end());
}

void Assembler::push_word(unsigned __int128 n) {
  // Zero still takes one byte (PUSH1 00); 0x1234 gives PUSH2 12 34. The bound of 16 keeps the
  // shift below the type's 128 bits.
  int length = 1;
  while (length < 16 && (n >> (8 * length)) != 0) ++length;
  code_.bytes.push_back(static_cast<std::uint8_t>(PUSH0 + length));
  for (int i = length - 1; i >= 0; --i) code_.bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

AsmLabel Assembler::label(std::string_view name) {
  // The size before insertion is the new index, which matches the name's place in label_names.
  auto [found, fresh] = labels_.try_emplace(std::string(name), AsmLabel{static_cast<std::uint32_t>(labels_.size())});
  if (fresh) code_.label_names.emplace_back(name);
  return found->second;
}

void Assembler::push_label(AsmLabel label) {
  code_.bytes.push_back(PUSH2);
  code_.references.push_back({label, static_cast<std::uint32_t>(code_.bytes.size())});
  code_.bytes.push_back(0);
  code_.bytes.push_back(0);
}

void Assembler::label_def(AsmLabel label) {
  code_.definitions.push_back({label, static_cast<std::uint32_t>(code_.bytes.size())});
  code_.bytes.push_back(JUMPDEST);
}

namespace {

void resolve(const AsmCode& code, Assembled& out) {
  constexpr std::int64_t kUndefined = -1;
  std::vector<std::int64_t> offsets(code.label_names.size(), kUndefined);
  out.labels.reserve(code.definitions.size());
  for (const AsmCode::LabelUse& definition : code.definitions) {
    offsets[definition.label.index] = definition.position;
    const std::string& name = code.label_names[definition.label.index];
    out.labels.emplace_back(name, definition.position);
    if (definition.position > 0xFFFF) out.far_labels.push_back(name);
  }
  for (const AsmCode::LabelUse& reference : code.references) {
    const std::int64_t offset = offsets[reference.label.index];
    if (offset == kUndefined) {
      // The operand stays 00 00 at this position, where codegen_evm later writes the offset of
      // `__runtime_start__`.
      out.unresolved.push_back({code.label_names[reference.label.index], reference.position});
      continue;
    }
    out.bytes[reference.position] = static_cast<std::uint8_t>(offset >> 8);
    out.bytes[reference.position + 1] = static_cast<std::uint8_t>(offset);
  }
  out.invalid_pushes = code.invalid_pushes;
}

}  // namespace

Assembled assemble(const AsmCode& code) {
  Assembled out;
  out.bytes = code.bytes;
  resolve(code, out);
  return out;
}

Assembled assemble(AsmCode&& code) {
  Assembled out;
  out.bytes = std::move(code.bytes);
  // Only the bytes were moved out; resolve() reads the other members of code.
  resolve(code, out);
  return out;
}

}  // namespace zerlinth::evm
