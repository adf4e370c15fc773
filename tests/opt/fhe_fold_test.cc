#include "opt/fhe_fold.h"

#include <gtest/gtest.h>

#include "function_fixture.h"

namespace zerlinth::opt {
namespace {

using namespace testing;

const Ty kCipher = Ty::ciphertext(Ty::amount());

TEST(FheFold, MergesEqualTrivialEncryptionsWithinOneBlock) {
  struct Case {
    std::string name;
    u128 second_plain;
    Ty second_ty;
    bool merged;
  };
  const Case cases[] = {
      {"same constant and type", 5, kCipher, true},
      {"another constant", 6, kCipher, false},
      {"another type", 5, Ty::ciphertext(Ty::boolean()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fn fn;
    Value first = fn.op(Opcode::FheEncryptTrivial, {fn.integer(5)}, kCipher);
    Value second = fn.op(Opcode::FheEncryptTrivial, {fn.integer(c.second_plain)}, c.second_ty);
    fn.effect(Opcode::Emit, {first, second});
    fn.end(Terminator::Return{});
    IrFunction function = fn.take();
    EXPECT_EQ(fhe_fold::run_function(function), c.merged);
    EXPECT_EQ(operands_of(function, 2), (std::vector<Value>{first, c.merged ? first : second}));
  }
}

// With one table for the whole function, the encryption after the join would be replaced by
// the one in the then-block, whose memory word is never written when the branch is not taken.
TEST(FheFold, AnEncryptionInOneArmDoesNotStandForOneAfterTheJoin) {
  Fn fn;
  Value cond = fn.param(Ty::boolean());
  BlockId then_block = fn.block();
  BlockId join = fn.block();
  fn.end(Terminator::Branch{cond, then_block, join, {}, {}});
  fn.switch_to(then_block);
  Value in_arm = fn.op(Opcode::FheEncryptTrivial, {fn.integer(5)}, kCipher);
  fn.effect(Opcode::Emit, {in_arm});
  fn.end(Terminator::Jump{join, {}});
  fn.switch_to(join);
  Value after = fn.op(Opcode::FheEncryptTrivial, {fn.integer(5)}, kCipher);
  fn.ret(after);
  IrFunction function = fn.take();
  EXPECT_FALSE(fhe_fold::run_function(function));
  EXPECT_EQ(returned(function, join), after);
}

}  // namespace
}  // namespace zerlinth::opt
