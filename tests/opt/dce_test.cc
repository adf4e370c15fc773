/*
 * Checks what dead code elimination removes and what it must leave, looking at the remaining
 * instructions, the remaining blocks and the value records. The table covers single unused
 * instructions, where the deciding question is whether running them could be noticed. The other
 * tests cover uses by effects, terminators and guards, the renumbering that follows a removal, and
 * blocks that control cannot reach. The pass returns whether it changed the function, so a result
 * of false goes with an untouched one.
 */
#include "opt/dce.h"

#include <gtest/gtest.h>

#include <functional>

#include "function_fixture.h"
#include "ir/validate.h"

namespace zerlinth::opt {
namespace {

using namespace testing;

TEST(Dce, UnusedInstructionsGoUnlessTheyCanRevertWriteOrCallOut) {
  struct Case {
    std::string name;
    // Emits one instruction whose result nobody uses, over a parameter p and a second one q.
    std::function<void(Fn&, Value p, Value q)> emit;
    // Whether the instruction must survive although nothing reads its result. The same opcode can
    // go either way: `Mod` by the constant 4 cannot fail and goes, while `Div` by the constant 0
    // always fails and stays.
    bool stays;
  };
  const Case cases[] = {
      {"map read", [](Fn& fn, Value p, Value q) { fn.op(Opcode::MapGet, {p, q}); }, false},
      {"storage read", [](Fn& fn, Value, Value) { fn.op(Opcode::sload(ir::GlobalId{0}), {}); }, false},
      {"hash", [](Fn& fn, Value p, Value q) { fn.op(Opcode::Keccak, {p, q}, Ty::hash()); }, false},
      {"unchecked add", [](Fn& fn, Value p, Value q) { fn.op(Opcode::Add, {p, q}); }, false},
      // `let unused = a - b` reverts when b > a; the optimized contract must still revert.
      {"checked sub of runtime values", [](Fn& fn, Value p, Value q) { fn.op(Opcode::SubChecked, {p, q}); }, true},
      {"checked add of runtime values", [](Fn& fn, Value p, Value q) { fn.op(Opcode::AddChecked, {p, q}); }, true},
      {"checked add of constants that fold",
       [](Fn& fn, Value, Value) { fn.op(Opcode::AddChecked, {fn.integer(2), fn.integer(3)}); }, false},
      {"checked add of constants that overflow",
       [](Fn& fn, Value, Value) { fn.op(Opcode::AddChecked, {fn.integer(kU128Max), fn.integer(1)}); }, true},
      {"division by a runtime value", [](Fn& fn, Value p, Value q) { fn.op(Opcode::Div, {p, q}); }, true},
      {"division by the constant 0", [](Fn& fn, Value p, Value) { fn.op(Opcode::Div, {p, fn.integer(0)}); }, true},
      {"remainder by the constant 4", [](Fn& fn, Value p, Value) { fn.op(Opcode::Mod, {p, fn.integer(4)}); }, false},
      {"list read out of bounds reverts", [](Fn& fn, Value p, Value q) { fn.op(Opcode::ListGet, {p, q}); }, true},
      {"checked time arithmetic", [](Fn& fn, Value p, Value q) { fn.op(Opcode::TimeAdd, {p, q}, Ty::time()); }, true},
      {"duration scale", [](Fn& fn, Value p, Value q) { fn.op(Opcode::DurationScale, {p, q}, Ty::duration()); }, true},
      {"precompile call can fail",
       [](Fn& fn, Value p, Value q) { fn.op(Opcode::FheAdd, {p, q}, Ty::ciphertext(Ty::amount())); }, true},
      {"trivial encryption is a call too",
       [](Fn& fn, Value p, Value) { fn.op(Opcode::FheEncryptTrivial, {p}, Ty::ciphertext(Ty::amount())); }, true},
      {"external call",
       [](Fn& fn, Value p, Value q) { fn.op(Opcode::external_call({"f(uint256)", true, 1}), {p, q}); }, true},
      {"map write with a result", [](Fn& fn, Value p, Value q) { fn.op(Opcode::MapSet, {p, q, q}); }, true},
      {"refused opcode keeps its error", [](Fn& fn, Value p, Value) { fn.op(Opcode::PqTopKey, {p}); }, true},
      {"ciphertext hash", [](Fn& fn, Value p, Value) { fn.op(Opcode::FheCiphertextHash, {p}, Ty::hash()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fn fn;
    Value p = fn.param();
    Value q = fn.param();
    c.emit(fn, p, q);
    fn.end(Terminator::Return{});
    IrFunction function = fn.take();
    EXPECT_EQ(dce::run_function(function), !c.stays);
    // The parameters and constants a row creates are not instructions, so the block holds exactly
    // one before the run, and one or none after it.
    EXPECT_EQ(opcodes_of(function).size(), c.stays ? 1u : 0u);
  }
}

TEST(Dce, KeepsWhatEffectsAndTerminatorsUseAndRenumbersTheSurvivors) {
  Fn fn;
  Value p = fn.param();
  // Its only user is the `BitAnd` below, which is itself unused. Both have to go in one run, since
  // the second run at the end must report no change.
  Value dead = fn.op(Opcode::Mul, {p, p});
  Value stored = fn.op(Opcode::Add, {p, p});
  fn.effect(Opcode::sstore(ir::GlobalId{0}), {stored});
  fn.op(Opcode::BitAnd, {dead, p});
  Value returned_value = fn.op(Opcode::BitOr, {p, p});
  fn.ret(returned_value);
  IrFunction function = fn.take();

  EXPECT_TRUE(dce::run_function(function));
  // The five instructions were `Mul`, `Add`, `SStore`, `BitAnd`, `BitOr` at 0 to 4. With 0 and 3
  // removed, `Add` moves from 1 to 0 and `BitOr` from 4 to 2.
  EXPECT_EQ(opcodes_of(function), (std::vector<std::string>{"Add", "SStore", "BitOr"}));
  // The back end finds a definer from the result's record: each names its new position.
  EXPECT_EQ(*function.info_of(stored), ir::ValueInfo(ir::ValueInfo::Instr{0, BlockId{0}}));
  EXPECT_EQ(*function.info_of(returned_value), ir::ValueInfo(ir::ValueInfo::Instr{2, BlockId{0}}));
  EXPECT_FALSE(dce::run_function(function));
}

TEST(Dce, RemovesUnreachableBlocksAndFindsTheRestById) {
  Fn fn;
  Value p = fn.param(Ty::boolean());
  BlockId orphan = fn.block();
  // This block has a predecessor, but one that cannot be reached itself. Keeping every block that
  // something jumps to would therefore be wrong; what counts is a path from the entry.
  BlockId only_from_orphan = fn.block();
  BlockId then_block = fn.block();
  BlockId else_block = fn.block();
  fn.end(Terminator::Branch{p, then_block, else_block, {}, {}});
  fn.switch_to(orphan);
  fn.end(Terminator::Jump{only_from_orphan, {}});
  fn.switch_to(only_from_orphan);
  fn.end(Terminator::Return{});
  fn.switch_to(then_block);
  fn.end(Terminator::Jump{else_block, {}});
  fn.switch_to(else_block);
  // The two map reads are equal, but only the first is returned. The second goes because it is
  // unused, not because it repeats the first.
  Value kept = fn.op(Opcode::MapGet, {p, p});
  fn.op(Opcode::MapGet, {p, p});
  fn.ret(kept);
  IrFunction function = fn.take();

  EXPECT_TRUE(dce::run_function(function));
  std::vector<BlockId> left;
  for (const ir::IrBlock& block : function.blocks) left.push_back(block.id);
  // The surviving blocks keep their ids and relative order, so after a removal an id no longer has
  // to match the block's place in the list. Lookups must go through `find_block`.
  EXPECT_EQ(left, (std::vector<BlockId>{BlockId{0}, then_block, else_block}));
  EXPECT_EQ(*function.info_of(kept), ir::ValueInfo(ir::ValueInfo::Instr{0, else_block}));
  EXPECT_EQ(opcodes_of(function, else_block), (std::vector<std::string>{"MapGet"}));
  // The function is moved into the module here, so the checks that read it come before this step.
  ir::IrModule module = module_of({std::move(function)});
  EXPECT_TRUE(ir::validate(module).empty());
}

TEST(Dce, KeepsTheBlocksOfAFunctionWithoutItsEntryBlock) {
  Fn fn;
  fn.effect(Opcode::sstore(ir::GlobalId{0}), {fn.param()});
  IrFunction function = fn.take();
  // No block has this id, so nothing can be reached from the entry. Dropping all unreachable
  // blocks would then empty the function, so the pass must leave it alone.
  function.entry = BlockId{7};
  EXPECT_FALSE(dce::run_function(function));
  EXPECT_EQ(function.blocks.size(), 1u);
}

TEST(Dce, ValuesNamedByGuardsStay) {
  Fn fn;
  Value p = fn.param();
  Value address = fn.op(Opcode::Add, {p, p}, Ty::address());
  fn.end(Terminator::Return{});
  IrFunction function = fn.take();
  // The guard is added to the finished function and is the only thing that names `address`.
  // Without it the unchecked addition would be unused and would go.
  function.guards.push_back(ir::IrGuard::Address{address});
  EXPECT_FALSE(dce::run_function(function));
  EXPECT_EQ(opcodes_of(function), (std::vector<std::string>{"Add"}));
}

}  // namespace
}  // namespace zerlinth::opt
