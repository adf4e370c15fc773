#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "evm/opcodes.h"

namespace zerlinth::evm {

// One assembler instruction: an opcode byte, a push of bytes, PUSH0, a jump destination
// defining a label, or a PUSH2 of a label's offset.
struct AsmOp {
  struct Op {
    std::uint8_t byte = 0;
    friend bool operator==(const Op&, const Op&) = default;
  };
  // PUSH of exactly these bytes (an empty string is PUSH0).
  struct Push {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Push&, const Push&) = default;
  };
  struct Push0 {
    friend bool operator==(const Push0&, const Push0&) = default;
  };
  struct Label {
    std::string name;
    friend bool operator==(const Label&, const Label&) = default;
  };
  struct PushLabel {
    std::string name;
    friend bool operator==(const PushLabel&, const PushLabel&) = default;
  };

  using Node = std::variant<Op, Push, Push0, Label, PushLabel>;
  Node node;

  // The number of bytes the instruction occupies in the code.
  std::uint32_t size() const;
  friend bool operator==(const AsmOp&, const AsmOp&) = default;
};

// An instruction list under construction, in emission order.
class Assembler {
 public:
  void op(std::uint8_t byte) { ops_.push_back(AsmOp{AsmOp::Op{byte}}); }
  void push_bytes(std::vector<std::uint8_t> bytes) { ops_.push_back(AsmOp{AsmOp::Push{std::move(bytes)}}); }
  // The shortest PUSH1-PUSH4 holding `n`; zero is PUSH1 0x00, never PUSH0.
  void push_u32(std::uint32_t n);
  void push0() { ops_.push_back(AsmOp{AsmOp::Push0{}}); }
  void push_label(std::string name) { ops_.push_back(AsmOp{AsmOp::PushLabel{std::move(name)}}); }
  void label_def(std::string name) { ops_.push_back(AsmOp{AsmOp::Label{std::move(name)}}); }
  void emit(AsmOp op) { ops_.push_back(std::move(op)); }

  const std::vector<AsmOp>& ops() const { return ops_; }
  std::vector<AsmOp> take() && { return std::move(ops_); }

 private:
  std::vector<AsmOp> ops_;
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

// Two passes: lay out the labels, then encode; every instruction's size is fixed, so no label
// ever moves. A label defined twice keeps its later offset.
Assembled assemble(const std::vector<AsmOp>& ops);

}  // namespace zerlinth::evm
