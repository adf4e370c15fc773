/*
 * Checks which repeated computations are merged, by building functions that compute something
 * twice and running the pass on them. Both results usually go into a final `Emit`, whose operands
 * show whether the second was replaced by the first. The large table covers a single block: what
 * counts as equal, and which instructions in between or which kinds of operation forbid a merge.
 * The remaining tests cover sharing across blocks, chains where one merge makes the next possible,
 * and the order in which blocks are visited. Where a merge is expected at depth or across blocks,
 * a second run must find nothing left.
 */
#include "opt/cse.h"

#include <gtest/gtest.h>

#include <functional>

#include "function_fixture.h"

namespace zerlinth::opt {
namespace {

using namespace testing;

TEST(Cse, MergesEqualComputationsAndNothingThatMayDiffer) {
  struct Case {
    std::string name;
    // Emits two instructions over parameters p and q and returns their results.
    std::function<std::pair<Value, Value>(Fn&, Value p, Value q)> emit;
    bool merged;
  };
  // These helpers return a callable that runs later, from the table loop, so it captures the
  // opcode and the type by value.
  auto twice = [](Opcode opcode, Ty ty = Ty::amount()) {
    return [opcode, ty](Fn& fn, Value p, Value q) {
      Value a = fn.op(opcode, {p, q}, ty);
      return std::pair{a, fn.op(opcode, {p, q}, ty)};
    };
  };
  auto unary_twice = [](Opcode opcode, Ty ty) {
    return [opcode, ty](Fn& fn, Value p, Value) {
      Value a = fn.op(opcode, {p}, ty);
      return std::pair{a, fn.op(opcode, {p}, ty)};
    };
  };
  // `encode(...)` of the same values, twice.
  auto twice_stdlib = [](zerlinth::StdlibFnKind function) {
    // Both calls carry the same metadata as well as the same operands. Nothing else tells one
    // library function from another under `AbiEncode`, so the metadata is what says which function
    // is meant.
    return [function](Fn& fn, Value p, Value q) {
      ir::InstrMetadata call;
      call.stdlib_call = ir::StdlibCall{ir::StdlibCall::Function{function}};
      Value a = fn.op(Opcode::AbiEncode, {p, q}, Ty::address(), call);
      return std::pair{a, fn.op(Opcode::AbiEncode, {p, q}, Ty::address(), call)};
    };
  };
  ir::InstrMetadata opaque;
  opaque.opaque = true;
  const Ty cipher = Ty::ciphertext(Ty::amount());
  const Case cases[] = {
      {"two map reads", twice(Opcode::MapGet), true},
      {"two additions", twice(Opcode::Add), true},
      {"two checked additions", twice(Opcode::AddChecked), true},
      {"swapped operands are not commuted",
       [](Fn& fn, Value p, Value q) {
         // The first result gets a statement of its own so that its instruction is surely emitted
         // first; the pair is then in program order, which the check on `first` needs.
         Value a = fn.op(Opcode::Add, {p, q});
         return std::pair{a, fn.op(Opcode::Add, {q, p})};
       },
       false},
      {"struct reads of different fields",
       [](Fn& fn, Value p, Value) {
         Value a = fn.op(Opcode::struct_get(0), {p});
         return std::pair{a, fn.op(Opcode::struct_get(1), {p})};
       },
       false},
      {"a map read before and after a write of the map",
       [](Fn& fn, Value p, Value q) {
         Value a = fn.op(Opcode::MapGet, {p, q});
         // The write goes to the map `p` that both reads use, so the second read may see a
         // different entry and has to stay.
         fn.op(Opcode::MapSet, {p, q, q});
         return std::pair{a, fn.op(Opcode::MapGet, {p, q})};
       },
       false},
      {"a struct read before and after a call",
       [](Fn& fn, Value p, Value q) {
         Value a = fn.op(Opcode::struct_get(0), {p});
         // The called code may change what the struct read sees, so the two reads are not the same
         // value. The next row has the same shape with an addition, which depends on its operands
         // alone and does merge.
         fn.op(Opcode::external_call({"f()", false, 0}), {q});
         return std::pair{a, fn.op(Opcode::struct_get(0), {p})};
       },
       false},
      {"an addition across a call",
       [](Fn& fn, Value p, Value q) {
         Value a = fn.op(Opcode::Add, {p, q});
         fn.op(Opcode::external_call({"f()", false, 0}), {q});
         return std::pair{a, fn.op(Opcode::Add, {p, q})};
       },
       true},
      {"an addition across a raw memory write",
       [](Fn& fn, Value p, Value q) {
         Value a = fn.op(Opcode::Add, {p, q});
         // Unlike the external call in the row above, a raw memory write between them stops even a
         // plain addition from being merged.
         fn.effect(Opcode::MStore, {p, q});
         return std::pair{a, fn.op(Opcode::Add, {p, q})};
       },
       false},
      // A price read before and after a state-changing call must not become one read.
      {"two external calls", twice(Opcode::external_call({"price(uint256)", true, 1})), false},
      {"two caller reads", unary_twice(Opcode::LoadCaller, Ty::address()), false},
      {"two random draws", unary_twice(Opcode::PqRand, Ty::amount()), false},
      {"two Kyber encryptions", unary_twice(Opcode::KyberEncrypt, Ty::bytes()), false},
      {"two fresh encryptions", unary_twice(Opcode::FheEncryptFresh, cipher), false},
      {"two encrypted additions", twice(Opcode::FheAdd, cipher), false},
      {"two proof checks", twice(Opcode::ZkVerify, Ty::boolean()), false},
      {"two storage loads (left to sload_coalesce)",
       [](Fn& fn, Value, Value) {
         // The loads are equal and nothing stands between them, yet this pass must report no
         // change, since another pass has the job of merging them.
         Value a = fn.op(Opcode::sload(ir::GlobalId{0}), {});
         return std::pair{a, fn.op(Opcode::sload(ir::GlobalId{0}), {})};
       },
       false},
      {"different result types",
       [](Fn& fn, Value p, Value) {
         // Opcode and operand match here; only the result type differs, so the type has to be part
         // of the comparison.
         Value a = fn.op(Opcode::AbiDecode, {p}, Ty::amount());
         return std::pair{a, fn.op(Opcode::AbiDecode, {p}, Ty::address())};
       },
       false},
      {"two encode() of the same values", twice_stdlib(zerlinth::StdlibFnKind::Encode), true},
      {"an opaque instruction",
       [opaque](Fn& fn, Value p, Value q) {
         Value a = fn.op(Opcode::Add, {p, q});
         // Only the second addition is opaque. One opaque side is enough to prevent the merge.
         return std::pair{a, fn.op(Opcode::Add, {p, q}, Ty::amount(), opaque)};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fn fn;
    Value p = fn.param();
    Value q = fn.param();
    auto [first, second] = c.emit(fn, p, q);
    fn.effect(Opcode::Emit, {first, second});
    fn.end(Terminator::Return{});
    IrFunction function = fn.take();

    EXPECT_EQ(cse::run_function(function), c.merged);
    // The `Emit` is the last instruction, so `back()` finds it whether or not the replaced
    // instruction is still in the block. After a merge both of its operands are `first`.
    EXPECT_EQ(function.blocks[0].instrs.back().operands, (std::vector<Value>{first, c.merged ? first : second}));
  }
}

TEST(Cse, BlocksDoNotShare) {
  Fn fn;
  Value p = fn.param();
  Value first = fn.op(Opcode::Add, {p, p});
  // The entry always runs before `next`, so `first` is available there, and still the equal
  // addition in the second block is not replaced by it.
  BlockId next = fn.block();
  fn.end(Terminator::Jump{next, {}});
  fn.switch_to(next);
  Value second = fn.op(Opcode::Add, {p, p});
  fn.effect(Opcode::Emit, {first, second});
  fn.end(Terminator::Return{});
  IrFunction function = fn.take();
  EXPECT_FALSE(cse::run_function(function));
}

// `(((p + p) + p) + ...)` with `depth` additions; the last one's result.
Value chain(Fn& fn, Value p, int depth) {
  Value sum = p;
  // Each addition takes the previous result as its left operand. Depth 2 gives `p + p` and then
  // `(p + p) + p`; depth 0 would return `p` itself.
  for (int k = 0; k < depth; ++k) sum = fn.op(Opcode::AddChecked, {sum, p});
  return sum;
}

TEST(Cse, EqualExpressionsMergeAtEveryDepthInOneRun) {
  for (int depth : {1, 12, 40}) {
    SCOPED_TRACE(depth);
    Fn fn;
    Value p = fn.param();
    Value first = chain(fn, p, depth);
    Value second = chain(fn, p, depth);
    fn.effect(Opcode::Emit, {first, second});
    fn.end(Terminator::Return{});
    IrFunction function = fn.take();

    // With depth 2 the chains are a1 = p + p, a2 = a1 + p and b1 = p + p, b2 = b1 + p. Only after
    // b1 is replaced by a1 does b2 read a1 + p and match a2, so operands must be rewritten before
    // an instruction is compared.
    EXPECT_TRUE(cse::run_function(function));
    // The last additions can only merge once every level below them has.
    EXPECT_EQ(function.blocks[0].instrs.back().operands, (std::vector<Value>{first, first}));
    EXPECT_FALSE(cse::run_function(function));
  }
}

TEST(Cse, AMergeIsKnownInTheBlocksItDominatesWhateverTheirPlaceInTheList) {
  // The entry jumps to `defining`, which jumps to `using`; `using` comes first in the list.
  Fn fn;
  Value p = fn.param();
  // Blocks are listed in the order they are created, so creating this one first is what puts the
  // user ahead of the definitions.
  BlockId using_block = fn.block();
  BlockId defining = fn.block();
  fn.end(Terminator::Jump{defining, {}});
  fn.switch_to(defining);
  Value a = fn.op(Opcode::Add, {p, p});
  Value b = fn.op(Opcode::Add, {p, p});
  fn.end(Terminator::Jump{using_block, {}});
  fn.switch_to(using_block);
  // `c` is a * p and `d` is b * p, which look different until `b` is known to be `a`. A pass that
  // went by list order would reach these two before it had merged the additions in `defining`.
  Value c = fn.op(Opcode::Mul, {a, p});
  Value d = fn.op(Opcode::Mul, {b, p});
  fn.effect(Opcode::Emit, {c, d});
  fn.end(Terminator::Return{});
  IrFunction function = fn.take();

  EXPECT_TRUE(cse::run_function(function));
  // Two merges show up here: `b` became `a` in the earlier block, and that let `d` become `c` in
  // this one.
  EXPECT_EQ(function.find_block(using_block)->instrs.back().operands, (std::vector<Value>{c, c}));
  EXPECT_FALSE(cse::run_function(function));
}

}  // namespace
}  // namespace zerlinth::opt
