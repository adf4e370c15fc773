/*
 * Checks how the assembler turns a list of operations into bytes: push widths, label offsets, and
 * the lists in which it reports what it could not encode. Each test fills an `Assembler`, passes
 * its operations to `assemble` and compares the result with bytes written by hand.
 */
#include "evm/asm.h"

#include <gtest/gtest.h>

#include "bytecode.h"

namespace zerlinth::evm {
namespace {

using testing::Bytecode;
using testing::disassemble;

TEST(Assembler, PushU32UsesTheShortestPushAndNeverPush0) {
  struct Case {
    std::uint32_t n;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {0, {0x60, 0x00}},
      {255, {0x60, 0xFF}},
      {256, {0x61, 0x01, 0x00}},
      {0x10000, {0x62, 0x01, 0x00, 0x00}},
      {4294967295u, {0x63, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Assembler a;
    a.push_u32(c.n);
    EXPECT_EQ(assemble(a.ops()).bytes, c.bytes);
  }
}

TEST(Assembler, EncodesEveryVariant) {
  Assembler a;
  a.op(ADD);
  a.push_bytes({});
  a.push_bytes({0xAB, 0xCD});
  a.push0();
  a.label_def("here");
  a.push_label("here");
  Assembled out = assemble(a.ops());
  // The label sits at 6: one byte for ADD, one for the empty push (PUSH0), three for PUSH2 with
  // its data, one for PUSH0.
  EXPECT_EQ(out.bytes, Bytecode().op(ADD).push0().push_bytes({0xAB, 0xCD}).push0().op(JUMPDEST).push_offset(6).bytes())
      << disassemble(out.bytes);
  EXPECT_TRUE(out.unresolved.empty());
  ASSERT_EQ(out.labels.size(), 1u);
  EXPECT_EQ(out.labels[0].second, 6u);
}

TEST(Assembler, ForwardReferenceLandsOnTheJumpdest) {
  Assembler a;
  a.push_label("a");
  a.label_def("a");
  EXPECT_EQ(assemble(a.ops()).bytes, (std::vector<std::uint8_t>{0x61, 0x00, 0x03, 0x5B}));
}

TEST(Assembler, UndefinedLabelIsReportedPerReferenceAndAssembledAsZero) {
  Assembler a;
  a.op(STOP);
  a.push_label("missing");
  a.push_label("missing");
  Assembled out = assemble(a.ops());
  EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{0x00, 0x61, 0x00, 0x00, 0x61, 0x00, 0x00}));
  // The offset is that of the two operand bytes, not of the opcode: the PUSH2s stand at 1 and 4.
  EXPECT_EQ(out.unresolved, (std::vector<UnresolvedLabel>{{"missing", 2}, {"missing", 5}}));
}

TEST(Assembler, RedefinedLabelKeepsTheLaterOffset) {
  Assembler a;
  a.label_def("x");
  a.label_def("x");
  a.push_label("x");
  EXPECT_EQ(assemble(a.ops()).bytes, Bytecode().op(JUMPDEST).op(JUMPDEST).push_offset(1).bytes());
}

TEST(Assembler, FlagsWhatHasNoEncoding) {
  Assembler a;
  a.push_bytes(std::vector<std::uint8_t>(33, 0x01));
  // A PUSH carries at most 32 bytes. At 34 bytes each, the 1929 pushes take 65586, past the 65535
  // a two-byte label reference can hold.
  for (int i = 0; i < 0x10000 / 34 + 1; ++i) a.push_bytes(std::vector<std::uint8_t>(33, 0x01));
  a.label_def("far");
  Assembled out = assemble(a.ops());
  EXPECT_GT(out.invalid_pushes, 0u);
  EXPECT_EQ(out.far_labels, std::vector<std::string>{"far"});
}

}  // namespace
}  // namespace zerlinth::evm
