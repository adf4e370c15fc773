/*
 * Runs constant folding over functions of one instruction with constant operands and checks
 * whether the returned value became the expected constant. `check_folds` holds the shared steps:
 * build, run once, then look at both the pass's return value and the function. The tables turn on
 * one rule: a result is folded only when the compile-time value equals what the contract would
 * compute, so overflow, a zero divisor and mismatched operand kinds leave the instruction alone.
 * The last test covers instructions that must not be touched for other reasons.
 */
#include "opt/constant_fold.h"

#include <gtest/gtest.h>

#include <optional>

#include "function_fixture.h"

namespace zerlinth::opt {
namespace {

using namespace testing;

// The highest bit of a 128-bit value: shifting it left by even one place needs bit 128, which
// `u128` does not have.
constexpr u128 kTop = u128{1} << 127;

struct FoldCase {
  std::string name;
  Opcode opcode;
  std::vector<IrConstant> operands;
  std::optional<IrConstant> folded;  // absent: left alone
};

// Each row returns `opcode` over constant operands; a folded result is returned as a fresh constant.
void check_folds(const std::vector<FoldCase>& cases) {
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fn fn;
    std::vector<Value> operands;
    for (const IrConstant& operand : c.operands) operands.push_back(fn.constant(operand));
    // No type is passed, so the result has the fixture's default, the amount type, even in rows
    // that fold to a boolean, a text or bytes. The type check further down relies on this.
    Value result = fn.op(c.opcode, operands);
    fn.ret(result);
    IrFunction function = fn.take();

    // The return value says whether the function changed, so a row that must not fold also has to
    // report false.
    EXPECT_EQ(constant_fold::run_function(function), c.folded.has_value());
    const IrConstant* now = constant_of(function, returned(function));
    if (c.folded) {
      // A failed ASSERT returns from `check_folds`, so the rows after it are not run; it has to
      // stand before `now` is dereferenced.
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(*now, *c.folded);
      // The folded instruction stays for `dce`; the fresh constant carries its type.
      EXPECT_EQ(opcodes_of(function).size(), 1u);
      EXPECT_EQ(function.type_of(returned(function)), Ty::amount());
    } else {
      EXPECT_EQ(now, nullptr);
      // Without a fold the `Return` must still name the very value the instruction produced, not a
      // copy or a replacement.
      EXPECT_EQ(returned(function), result);
    }
  }
}

IrConstant integer(u128 value) { return IrConstant::integer(value); }
IrConstant boolean(bool value) { return IrConstant::boolean(value); }
// `size` copies of the same byte: `hex(2, 2)` is the two bytes 2, 2, so joining it to `hex(1, 1)`
// gives 1, 2, 2.
IrConstant hex(std::size_t size, std::uint8_t byte) { return IrConstant::Hex{std::vector<std::uint8_t>(size, byte)}; }

TEST(ConstantFold, IntegerArithmeticFoldsOnlyWhenExact) {
  // 2^64 * 2^64 is 2^128, one more than the largest 128-bit value, so it stays. Division drops the
  // remainder (7 / 2 gives 3). For the bit rows, 12 is 1100 and 10 is 1010: `and` gives 1000,
  // which is 8, and `xor` gives 0110, which is 6.
  check_folds({
      {"2 + 3", Opcode::Add, {integer(2), integer(3)}, integer(5)},
      {"checked 2 + 3", Opcode::AddChecked, {integer(2), integer(3)}, integer(5)},
      {"checked add past 128 bits", Opcode::AddChecked, {integer(kU128Max), integer(1)}, std::nullopt},
      {"unchecked add past 128 bits: the contract computes 2^128", Opcode::Add, {integer(kU128Max), integer(1)},
       std::nullopt},
      {"5 - 3", Opcode::SubChecked, {integer(5), integer(3)}, integer(2)},
      {"3 - 5 would go below zero", Opcode::SubChecked, {integer(3), integer(5)}, std::nullopt},
      {"unchecked 3 - 5 wraps in 256 bits", Opcode::Sub, {integer(3), integer(5)}, std::nullopt},
      {"6 * 7", Opcode::MulChecked, {integer(6), integer(7)}, integer(42)},
      {"2^64 * 2^64 exceeds 128 bits", Opcode::MulChecked, {integer(u128{1} << 64), integer(u128{1} << 64)},
       std::nullopt},
      {"0 * max", Opcode::Mul, {integer(0), integer(kU128Max)}, integer(0)},
      {"7 / 2", Opcode::Div, {integer(7), integer(2)}, integer(3)},
      {"7 / 0", Opcode::Div, {integer(7), integer(0)}, std::nullopt},
      {"7 % 0", Opcode::Mod, {integer(7), integer(0)}, std::nullopt},
      {"7 % 4", Opcode::Mod, {integer(7), integer(4)}, integer(3)},
      {"bit and", Opcode::BitAnd, {integer(12), integer(10)}, integer(8)},
      {"bit xor", Opcode::BitXor, {integer(12), integer(10)}, integer(6)},
  });
}

TEST(ConstantFold, ShiftsFoldOnlyWhenNoBitLeaves128) {
  check_folds({
      {"1 << 127", Opcode::ShiftLeft, {integer(1), integer(127)}, integer(kTop)},
      // Within 128 bits this would be 0, where the contract's 256-bit word holds 2^128.
      {"2^127 << 1", Opcode::ShiftLeft, {integer(kTop), integer(1)}, std::nullopt},
      {"1 << 128", Opcode::ShiftLeft, {integer(1), integer(128)}, std::nullopt},
      {"0 << 5", Opcode::ShiftLeft, {integer(0), integer(5)}, integer(0)},
      {"8 >> 1", Opcode::ShiftRight, {integer(8), integer(1)}, integer(4)},
      {"8 >> 128", Opcode::ShiftRight, {integer(8), integer(128)}, std::nullopt},
  });
}

TEST(ConstantFold, ComparisonsLogicAndConcatenation) {
  // The two 20-byte operands would join to 40 bytes, past the 32-byte limit. The logical
  // operations fold over booleans only, so two integers under `LogicalAnd` are left as they are,
  // even though both are 1.
  check_folds({
      {"2 < 3", Opcode::Lt, {integer(2), integer(3)}, boolean(true)},
      {"2 >= 3", Opcode::Ge, {integer(2), integer(3)}, boolean(false)},
      {"3 != 3", Opcode::Ne, {integer(3), integer(3)}, boolean(false)},
      {"true and false", Opcode::LogicalAnd, {boolean(true), boolean(false)}, boolean(false)},
      {"false or true", Opcode::LogicalOr, {boolean(false), boolean(true)}, boolean(true)},
      {"not true", Opcode::LogicalNot, {boolean(true)}, boolean(false)},
      {"text", Opcode::TextConcat, {IrConstant::Text{"ab"}, IrConstant::Text{"cd"}}, IrConstant::Text{"abcd"}},
      {"bytes", Opcode::BytesConcat, {hex(1, 1), hex(2, 2)}, IrConstant::Hex{{1, 2, 2}}},
      // No single push holds more than 32 bytes.
      {"bytes past one word", Opcode::BytesConcat, {hex(20, 1), hex(20, 2)}, std::nullopt},
      {"mixed variants", Opcode::Add, {integer(1), boolean(true)}, std::nullopt},
      {"integer and", Opcode::LogicalAnd, {integer(1), integer(1)}, std::nullopt},
      {"time arithmetic is never folded", Opcode::TimeAdd, {integer(1), integer(2)}, std::nullopt},
  });
}

TEST(ConstantFold, LeavesOpaqueUnusedAndNonConstantInstructionsAlone) {
  Fn fn;
  Value p = fn.param();
  ir::InstrMetadata opaque;
  opaque.opaque = true;
  Value unused = fn.op(Opcode::Add, {fn.integer(1), fn.integer(1)});
  // Both operands are constants and the sum would be 5; the opaque flag alone keeps this
  // instruction from folding.
  Value kept = fn.op(Opcode::Add, {fn.integer(2), fn.integer(3)}, Ty::amount(), opaque);
  Value runtime = fn.op(Opcode::Add, {p, fn.integer(3)});
  fn.effect(Opcode::Emit, {kept, runtime});
  fn.ret(p);
  IrFunction function = fn.take();
  // Taken after the function is built, so the constants the test itself made are already counted
  // and any growth comes from the pass.
  const std::size_t values_before = function.values.size();

  EXPECT_FALSE(constant_fold::run_function(function));
  // Parameters and constants are not instructions, so the three additions hold positions 0 to 2
  // and the `Emit` is at 3.
  EXPECT_EQ(operands_of(function, 3), (std::vector<Value>{kept, runtime}));
  // No constant was made for the unused result either.
  EXPECT_EQ(function.values.size(), values_before);
  (void)unused;
}

}  // namespace
}  // namespace zerlinth::opt
