#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "evm/opcodes.h"

namespace zerlinth::evm {

// A label of one instruction list, by its number in the list's `label_names`.
struct AsmLabel {
  std::uint32_t index = 0;
  friend bool operator==(AsmLabel, AsmLabel) = default;
};

// An instruction list, held encoded: every instruction's size is fixed, so each one is written
// as its bytes when it is emitted. A reference to a label is a PUSH2 whose two offset bytes are
// left 0 until assembly; `definitions` and `references` say where the labels and the
// references are.
struct AsmCode {
  // Where a label is defined (the offset of its JUMPDEST) or referenced (the offset of the
  // first of the two offset bytes).
  struct LabelUse {
    AsmLabel label;
    std::uint32_t position = 0;
  };
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> label_names;
  std::vector<LabelUse> definitions;  // in code order
  std::vector<LabelUse> references;   // in code order
  // Pushes of more than 32 bytes, which no PUSH encodes (their bytes are written anyway).
  std::uint32_t invalid_pushes = 0;
};

// An instruction list under construction, in emission order. A label is named once (`label`)
// and then used by its number; the name overloads look the name up each time.
class Assembler {
 public:
  void op(std::uint8_t byte) { code_.bytes.push_back(byte); }
  // PUSH of exactly these bytes (none is PUSH0).
  void push_bytes(std::span<const std::uint8_t> bytes);
  void push_bytes(std::initializer_list<std::uint8_t> bytes) { push_bytes(std::span(bytes.begin(), bytes.size())); }
  // The shortest PUSH1-PUSH4 holding `n`; zero is PUSH1 0x00, never PUSH0.
  void push_u32(std::uint32_t n) { push_word(n); }
  // The shortest PUSH1-PUSH16 holding `n`, as `big_endian_u128` gives its bytes; zero is
  // PUSH1 0x00, never PUSH0.
  void push_word(unsigned __int128 n);
  void push0() { code_.bytes.push_back(PUSH0); }

  // The label called `name`: the same label for the same name.
  AsmLabel label(std::string_view name);
  void push_label(AsmLabel label);
  void label_def(AsmLabel label);
  void push_label(std::string_view name) { push_label(label(name)); }
  void label_def(std::string_view name) { label_def(label(name)); }

  const AsmCode& ops() const { return code_; }
  AsmCode take() && { return std::move(code_); }

 private:
  AsmCode code_;
  std::unordered_map<std::string, AsmLabel> labels_;
};

// A label reference that no label of the list defines, and where its two offset bytes are.
struct UnresolvedLabel {
  std::string name;
  std::uint32_t position = 0;
  friend bool operator==(const UnresolvedLabel&, const UnresolvedLabel&) = default;
};

// The code of one instruction list. `unresolved` has one entry per reference to an undefined
// name, in reference order, assembled as offset 0. `labels` holds every defined label with
// its offset in code order. `invalid_pushes` counts pushes longer than 32 bytes and
// `far_labels` labels beyond the PUSH2 range: both make the code unusable and are reported
// by the caller.
struct Assembled {
  std::vector<std::uint8_t> bytes;
  std::vector<UnresolvedLabel> unresolved;
  std::vector<std::pair<std::string, std::uint32_t>> labels;
  std::uint32_t invalid_pushes = 0;
  std::vector<std::string> far_labels;
};

// Fills in the label references; no label ever moves, since every instruction's size is
// fixed. A label defined twice keeps its later offset.
Assembled assemble(const AsmCode& code);
Assembled assemble(AsmCode&& code);

}  // namespace zerlinth::evm
