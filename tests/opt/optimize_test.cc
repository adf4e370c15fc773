/*
 * Runs the passes together, through `optimize` with the standard ones or `optimize_with` with
 * passes made up for the test, and checks both the resulting module and the diagnostics. The
 * driver repeats its passes until an iteration changes nothing or the limit is used up, so many
 * tests count runs or iterations. Made-up passes isolate the driver: one that never settles, one
 * that settles after a known number of runs, and one that damages the function. The later tests
 * run real programs through the whole chain to see that the passes feed each other and keep the
 * program's meaning.
 */
#include "opt/optimize.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "function_fixture.h"
#include "opt/constant_fold.h"
#include "opt/cse.h"
#include "opt/dce.h"
#include "opt/fhe_fold.h"
#include "ir/print.h"
#include "opt/sload_coalesce.h"

namespace zerlinth::opt {
namespace {

using namespace testing;
using zerlinth::diag::Diagnostic;
using zerlinth::diag::Severity;
using zerlinth::diag::SourceId;
using zerlinth::diag::Span;

IrFunction add_two_and_three() {
  Fn fn;
  fn.ret(fn.op(Opcode::Add, {fn.integer(2), fn.integer(3)}));
  return fn.take();
}

TEST(Optimize, TwoPlusThreeFoldsAndGoesWithinOneIteration) {
  OptimizerOptions one_iteration;
  // Settling takes an iteration that changes nothing. One iteration is used up by the fold, so
  // even this small function cannot settle within the limit.
  one_iteration.max_iterations = 1;
  one_iteration.validate = true;
  // One iteration changes the function and is the last allowed, so the limit is reported;
  // the fold and the removal have both happened by then.
  auto [module, diagnostics] = optimize(module_of({add_two_and_three()}), one_iteration);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code.value, 401u);
  EXPECT_EQ(diagnostics[0].message, "optimizer fixpoint did not converge within 1 iterations");
  IrFunction& function = module.functions[0];
  // Folding alone leaves the addition in place, and removal can take it only once nothing reads
  // it. An empty block therefore shows that both ran, in that order, within the single iteration.
  EXPECT_TRUE(opcodes_of(function).empty());
  ASSERT_NE(constant_of(function, returned(function)), nullptr);
  EXPECT_EQ(*constant_of(function, returned(function)), IrConstant::integer(5));

  // The next iteration changes nothing.
  std::vector<Diagnostic> warnings;
  // The passes are called directly on the optimized function, one after another, so a failure
  // names the pass that still finds something to change.
  for (const Pass& pass : standard_passes(OptimizerOptions{})) {
    SCOPED_TRACE(pass.name);
    EXPECT_FALSE(pass.run(function, warnings));
  }
  auto [again, none] = optimize(std::move(module), OptimizerOptions{});
  EXPECT_TRUE(none.empty());
}

TEST(Optimize, FoldedCheckedArithmeticDisappearsAndOverflowingStays) {
  Fn fn;
  Value sum = fn.op(Opcode::AddChecked, {fn.integer(2), fn.integer(3)});
  // Nothing reads this result, but the sum passes 128 bits. It cannot fold, and it may revert, so
  // it is the one instruction expected to remain.
  fn.op(Opcode::AddChecked, {fn.integer(kU128Max), fn.integer(1)});
  fn.ret(sum);
  auto [module, diagnostics] = optimize(module_of({fn.take()}), OptimizerOptions{});
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(opcodes_of(module.functions[0]), (std::vector<std::string>{"AddChecked"}));
  EXPECT_EQ(*constant_of(module.functions[0], returned(module.functions[0])), IrConstant::integer(5));
}

// A pass that changes every function every time it runs.
Pass always_changes() {
  return {"churn", true, [](IrFunction&, std::vector<Diagnostic>&) { return true; }};
}

TEST(Optimize, ReportsTheLimitWhenAPassNeverSettles) {
  struct Case {
    std::string name;
    std::uint32_t limit;
    bool has_function;
    Span at;
  };
  const Case cases[] = {
      {"deep-check limit", 10, true, Span{SourceId{0}, 0, 500}},
      {"no iteration allowed", 0, true, Span{SourceId{0}, 0, 500}},
      {"no function and no iteration: the start of the source", 0, false, Span{SourceId{4}, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ir::IrModule module = c.has_function ? module_of({add_two_and_three()}) : module_of({});
    // Different from the source in the fixture's function span, which is 0, so the expected spans
    // show where the position came from: the function if there is one, otherwise the module's
    // source.
    module.source = SourceId{4};
    int runs = 0;
    Pass counting = always_changes();
    // Replaces the body with one that counts. The counter is at least 1 after the increment, so
    // the pass still reports a change on every run.
    counting.run = [&runs](IrFunction&, std::vector<Diagnostic>&) { return ++runs > 0; };
    auto [out, diagnostics] = optimize_with(std::move(module), {counting}, c.limit, false);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].severity, Severity::Error);
    EXPECT_EQ(diagnostics[0].code.value, 401u);
    EXPECT_EQ(diagnostics[0].message,
              "optimizer fixpoint did not converge within " + std::to_string(c.limit) + " iterations");
    EXPECT_EQ(diagnostics[0].span, c.at);
    // A limit of 10 means exactly 10 runs for the one function. A limit of 0 means the pass never
    // runs, and yet the error is reported.
    EXPECT_EQ(runs, c.has_function ? static_cast<int>(c.limit) : 0);
  }
}

TEST(Optimize, StopsAtTheFirstIterationThatChangesNothing) {
  int runs = 0;
  // Reports a change on runs 1 and 2 and none on run 3. The driver must stop right there, well
  // below the limit of 10, and without a diagnostic.
  Pass settles{"settles", true, [&runs](IrFunction&, std::vector<Diagnostic>&) { return ++runs < 3; }};
  auto [module, diagnostics] = optimize_with(module_of({add_two_and_three()}), {settles}, 10, false);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(runs, 3);
}

TEST(Optimize, EveryPassOffLeavesTheModuleAsItWas) {
  OptimizerOptions off{0, false, false, false, false, false, false, true};
  ir::IrModule before = module_of({add_two_and_three()});
  // `before` is passed without a move because its blocks are compared with the result afterwards.
  auto [after, diagnostics] = optimize(before, off);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(after.functions[0].blocks, before.functions[0].blocks);
}

TEST(Optimize, ValidationAfterEveryPassNamesThePassThatBrokeTheModule) {
  Pass breaks{"breaks", true, [](IrFunction& function, std::vector<Diagnostic>&) {
                function.blocks.clear();
                // The pass claims it changed nothing although it removed the blocks, so validation
                // cannot be skipped on the strength of a pass's own answer.
                return false;
              }};
  for (bool validate : {true, false}) {
    SCOPED_TRACE(validate);
    auto [module, diagnostics] = optimize_with(module_of({add_two_and_three()}), {breaks}, 10, validate);
    if (!validate) {
      // With validation off the damaged function passes through unnoticed: the driver sees no
      // change reported and stops without a diagnostic.
      EXPECT_TRUE(diagnostics.empty());
      continue;
    }
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].code.value, 403u);
    EXPECT_EQ(diagnostics[0].message, "pass `breaks` broke IR invariant: block has no terminator");
    EXPECT_EQ(diagnostics[0].span, (Span{SourceId{0}, 0, 500}));
  }
}

TEST(Optimize, PrecomputeWarnsOnceForAValueThatStaysRuntime) {
  Fn fn;
  Value p = fn.param();
  Value runtime = fn.op(Opcode::Add, {p, fn.integer(1)});
  Value folds = fn.op(Opcode::Add, {fn.integer(2), fn.integer(3)});
  fn.end(Terminator::Return{});
  IrFunction function = fn.take();
  // The annotations are added to the finished function in a fixed order: the runtime value is at
  // index 0 and the foldable one at index 1, which is read back below.
  function.annotations.push_back(ir::IrAnnotation::Precompute{runtime});
  function.annotations.push_back(ir::IrAnnotation::Precompute{folds});

  auto [module, diagnostics] = optimize(module_of({std::move(function)}), OptimizerOptions{});
  // The optimizer goes through more than one iteration here, since folding changes the function,
  // but the warning must not be repeated for each of them.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(diagnostics[0].code.value, 405u);
  EXPECT_EQ(diagnostics[0].message, "@precompute expression depends on runtime state; fallback to per-call evaluation");
  // The warning points at the annotated instruction, by the span the fixture gives to instructions
  // with a result.
  EXPECT_EQ(diagnostics[0].span, span_at(3));
  const IrFunction& optimized = module.functions[0];
  const auto* folded = optimized.annotations[1].get_if<ir::IrAnnotation::Precompute>();
  ASSERT_NE(folded, nullptr);
  // The annotation must have been redirected from the folded addition to the new constant.
  // Otherwise it would keep that addition alive, and the list below would hold two `Add` entries.
  ASSERT_NE(constant_of(optimized, folded->value), nullptr);
  EXPECT_EQ(*constant_of(optimized, folded->value), IrConstant::integer(5));
  // The runtime value is still computed, since the annotation names it.
  EXPECT_EQ(opcodes_of(optimized), (std::vector<std::string>{"Add"}));
}

// The passes as they stand against the forms that changed what a program does; each row
// builds the program, runs the whole optimizer and checks the observable point survives.
TEST(Optimize, MeaningIsKeptWhereTheNaiveFormsChangedIt) {
  // `let unused = a - b` reverts when b > a: the check stays.
  {
    Fn fn;
    Value a = fn.param();
    Value b = fn.param();
    fn.op(Opcode::SubChecked, {a, b});
    // A `Return` without a value leaves the subtraction unused, so only its possible revert can
    // keep it.
    fn.end(Terminator::Return{});
    auto [module, diagnostics] = optimize(module_of({fn.take()}), OptimizerOptions{});
    EXPECT_EQ(opcodes_of(module.functions[0]), (std::vector<std::string>{"SubChecked"}));
  }
  // `a = x; ext.f(); b = x`: b is read again after the call.
  {
    Fn fn;
    Value target = fn.param(Ty::address());
    Value a = fn.op(Opcode::sload(ir::GlobalId{0}), {});
    fn.op(Opcode::external_call({"f()", false, 0}), {target});
    Value b = fn.op(Opcode::sload(ir::GlobalId{0}), {});
    // Both loads feed the result. If the second were replaced by the first, this would subtract a
    // value from itself and hide any change the call made to the field.
    fn.ret(fn.op(Opcode::Sub, {b, a}));
    auto [module, diagnostics] = optimize(module_of({fn.take()}), OptimizerOptions{});
    EXPECT_EQ(opcodes_of(module.functions[0]), (std::vector<std::string>{"SLoad", "ExternalCall", "SLoad", "Sub"}));
  }
}

// `let x = f + f + ... ` twice over one field, and `1 + 2 + ...` twice: every pass sees
// through the whole depth at once, so the optimizer settles in its second iteration (the one
// that changes nothing) however long the sums are. (The second field sum's checked additions
// stay, unused: an addition that may revert is not removed.)
TEST(Optimize, LongSumsWrittenTwiceSettleInTwoIterations) {
  for (int terms : {12, 40}) {
    SCOPED_TRACE(terms);
    Fn fn;
    auto field_sum = [&] {
      Value sum = fn.op(Opcode::sload(ir::GlobalId{0}), {});
      // The load is an argument of the outer call, so it is emitted before the addition that uses
      // it. Twelve terms give 12 loads and 11 additions.
      for (int k = 1; k < terms; ++k) sum = fn.op(Opcode::AddChecked, {sum, fn.op(Opcode::sload(ir::GlobalId{0}), {})});
      return sum;
    };
    auto constant_sum = [&] {
      Value sum = fn.integer(1);
      for (int k = 2; k <= terms; ++k) sum = fn.op(Opcode::AddChecked, {sum, fn.integer(static_cast<u128>(k))});
      return sum;
    };
    Value x = field_sum();
    Value y = field_sum();
    Value c = constant_sum();
    Value d = constant_sum();
    // Each sum goes to a field of its own, which keeps all four in use and leaves their final
    // operands readable in the last four instructions.
    fn.effect(Opcode::sstore(ir::GlobalId{1}), {x});
    fn.effect(Opcode::sstore(ir::GlobalId{2}), {y});
    fn.effect(Opcode::sstore(ir::GlobalId{3}), {c});
    fn.effect(Opcode::sstore(ir::GlobalId{4}), {d});
    fn.end(Terminator::Return{});

    OptimizerOptions two;
    // One iteration to do all the work and one to find nothing left. If a pass needed another
    // round for each level of the sum, the limit would be reported.
    two.max_iterations = 2;
    two.validate = true;
    auto [module, diagnostics] = optimize(module_of({fn.take()}), two);
    // The message after `<<` is evaluated only when the check fails, so `front()` is not called on
    // an empty list.
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front().message;
    const IrFunction& function = module.functions[0];
    // The constant sums are gone; the field is loaded once.
    const std::vector<std::string> opcodes = opcodes_of(function);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), "SLoad"), 1) << ir::print_function(function);
    // One load, `terms - 1` additions for each of the two field sums, and the four stores: 1 + 22
    // + 4 = 27 for 12 terms, and 1 + 78 + 4 = 83 for 40.
    ASSERT_EQ(opcodes.size(), 1 + 2 * static_cast<std::size_t>(terms - 1) + 4) << ir::print_function(function);
    const std::vector<ir::Instr>& instrs = function.blocks[0].instrs;
    const std::size_t stores = instrs.size() - 4;
    // Both field sums end in the same value, so the second chain's additions were merged all the
    // way up and remain only because they may revert.
    EXPECT_EQ(instrs[stores].operands, instrs[stores + 1].operands);
    // The sum of 1 to `terms`: 12 * 13 / 2 = 78, and 40 * 41 / 2 = 820.
    const u128 gauss = static_cast<u128>(terms) * static_cast<u128>(terms + 1) / 2;
    for (std::size_t k : {stores + 2, stores + 3}) {
      ASSERT_NE(constant_of(function, instrs[k].operands[0]), nullptr);
      EXPECT_EQ(*constant_of(function, instrs[k].operands[0]), IrConstant::integer(gauss));
    }
  }
}

}  // namespace
}  // namespace zerlinth::opt
