/*
 * Checks when a second load of the same storage field may be replaced by the first one's value.
 * Each test builds a small IR function through the Fn fixture, runs the pass on it and then reads
 * the operands of a closing Emit. That Emit names both loads, so its operands show which value
 * survived. The result of run_function must agree with what happened to them.
 */
#include "opt/sload_coalesce.h"

#include <gtest/gtest.h>

#include <functional>

#include "function_fixture.h"

namespace zerlinth::opt {
namespace {

using namespace testing;

const Opcode kLoad = Opcode::sload(ir::GlobalId{0});

TEST(SloadCoalesce, ASecondLoadIsReusedOnlyWhenNothingBetweenCanChangeStorage) {
  struct Case {
    std::string name;
    // Emits what stands between two loads of field 0, over a parameter p.
    std::function<void(Fn&, Value p)> between;
    // Also the value run_function must return: true means the Emit ends up reading {first, first},
    // false that it still reads {first, second}.
    bool reused;
  };
  const Case cases[] = {
      {"nothing", [](Fn&, Value) {}, true},
      {"a map read", [](Fn& fn, Value p) { fn.op(Opcode::MapGet, {p, p}); }, true},
      {"a log", [](Fn& fn, Value p) { fn.effect(Opcode::Emit, {p}); }, true},
      {"a store to another field", [](Fn& fn, Value p) { fn.effect(Opcode::sstore(ir::GlobalId{1}), {p}); }, true},
      {"a map write", [](Fn& fn, Value p) { fn.op(Opcode::MapSet, {p, p, p}); }, false},
      {"a store to the field", [](Fn& fn, Value p) { fn.effect(Opcode::sstore(ir::GlobalId{0}), {p}); }, false},
      // A call can re-enter the contract and write the field (`a = x; ext.f(); b = x`).
      {"an external call", [](Fn& fn, Value p) { fn.op(Opcode::external_call({"f()", false, 0}), {p}); }, false},
      {"a struct write in place", [](Fn& fn, Value p) { fn.effect(Opcode::struct_set(0), {p, p}); }, false},
      {"a list append", [](Fn& fn, Value p) { fn.op(Opcode::ListAppend, {p, p}); }, false},
      {"a native transfer", [](Fn& fn, Value p) { fn.effect(Opcode::Transfer, {p, p}); }, false},
      {"a precompile call", [](Fn& fn, Value p) { fn.op(Opcode::ZkVerify, {p}, Ty::boolean()); }, false},
      {"a raw memory write", [](Fn& fn, Value p) { fn.effect(Opcode::MStore, {p, p}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fn fn;
    Value p = fn.param();
    Value first = fn.op(kLoad, {});
    // Emitted between the loads, so this row's instruction is the one thing that can keep them
    // apart.
    c.between(fn, p);
    Value second = fn.op(kLoad, {});
    fn.effect(Opcode::Emit, {first, second});
    fn.end(Terminator::Return{});
    IrFunction function = fn.take();

    EXPECT_EQ(sload_coalesce::run_function(function), c.reused);
    const std::vector<Value> logged = function.blocks[0].instrs.back().operands;
    EXPECT_EQ(logged, (std::vector<Value>{first, c.reused ? first : second}));
  }
}

// The jump is the only way into the second block and nothing is stored on the way, yet the second
// load is kept: reuse ends at the block boundary.
TEST(SloadCoalesce, LoadsInDifferentBlocksStayApart) {
  Fn fn;
  Value first = fn.op(kLoad, {});
  BlockId next = fn.block();
  fn.end(Terminator::Jump{next, {}});
  fn.switch_to(next);
  Value second = fn.op(kLoad, {});
  fn.effect(Opcode::Emit, {first, second});
  fn.end(Terminator::Return{});
  IrFunction function = fn.take();
  EXPECT_FALSE(sload_coalesce::run_function(function));
  EXPECT_EQ(operands_of(function, 1, next), (std::vector<Value>{first, second}));
}

}  // namespace
}  // namespace zerlinth::opt
