// Detectors on hand-built IR, for shapes the lowering never produces: field-initializer
// functions, `MapHas`, `MapKeys`, zero-address constants, phase numbers beyond 64 bits and
// malformed instructions.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/function_builder.h"
#include "ir/module.h"
#include "lint/detectors/amnesia.h"
#include "lint/detectors/external_calls.h"
#include "lint/detectors/gas.h"
#include "lint/detectors/pq.h"
#include "lint/detectors/reentrancy.h"
#include "lint/registry.h"
#include "lint_expect.h"

namespace zerlinth::lint {
namespace {

using ir::Opcode;
using ir::Value;

// A one-byte span at `offset`: each instruction gets its own, so a finding names it.
diag::Span at(std::uint32_t offset) { return diag::Span{diag::SourceId{0}, offset, offset + 1}; }

// One function under construction; the function's own span is at(0).
class Sketch {
 public:
  // All sketches describe a function named `f` with id 0, which is why expected messages can spell
  // out `f`.
  explicit Sketch(ir::FunctionKind kind = ir::FunctionKind::Action)
      : builder_(0, ir::Name{"f", at(0)}, kind, at(0)) {}

  // The counter gives each parameter its own name: p0, p1 and so on.
  Value param() { return builder_.add_param("p" + std::to_string(params_++), types::Ty::unknown(), at(0)); }
  Value constant(ir::IrConstant constant) { return builder_.emit_const(std::move(constant), types::Ty::unknown(), at(0)); }
  // Emits an instruction that has a result and returns the Value for use as a later operand. The
  // type is left unknown, so tests built on it pin behaviour that does not depend on operand
  // types.
  Value value(Opcode opcode, std::vector<Value> operands, std::uint32_t offset) {
    return builder_.emit_value(std::move(opcode), std::move(operands), types::Ty::unknown(),
                               types::PrivacyDomain::Plaintext, at(offset));
  }
  // For instructions used only for what they do; there is no result to pass on.
  void effect(Opcode opcode, std::vector<Value> operands, std::uint32_t offset) {
    builder_.emit_effect(std::move(opcode), std::move(operands), at(offset));
  }
  // Gives tests direct access for what the helpers do not wrap: blocks, terminators, guards and
  // annotations.
  ir::FunctionBuilder& builder() { return builder_; }
  // Moves the builder's content out, so this is the last call on a sketch.
  ir::IrFunction finish() { return std::move(builder_).finish(); }

 private:
  ir::FunctionBuilder builder_;
  int params_ = 0;
};

// Field ids follow the order of the names, so the first name is the field that GlobalId{0} loads
// and stores. Every field has the amount type.
ir::IrModule module_of(std::vector<ir::IrFunction> functions, std::vector<std::string> field_names = {}) {
  ir::IrModule module;
  for (std::uint32_t i = 0; i < field_names.size(); ++i) {
    ir::IrField field;
    field.name = field_names[i];
    field.ty = types::Ty::amount();
    field.id = ir::GlobalId{i};
    module.fields.push_back(std::move(field));
  }
  module.functions = std::move(functions);
  return module;
}

std::vector<std::string> findings_of(const Detector& detector, const ir::IrModule& module) {
  return testing::render(detector.analyze(module, ""));
}

// The same body is built twice, once as a field initializer and once as an action, with equal
// offsets. Only the initializer may be reported, so two findings are expected and not four. The
// external call at 3 counts as a transfer and gets the same message.
TEST(BuiltIr, TransfersInFieldInitializers) {
  auto build = [](ir::FunctionKind kind) {
    Sketch sketch(kind);
    const Value amount = sketch.constant(ir::IrConstant::integer(1));
    const Value recipient = sketch.value(Opcode::LoadCaller, {}, 1);
    sketch.effect(Opcode::Transfer, {amount, recipient}, 2);
    sketch.effect(Opcode::external_call({"ping()", false, 0}), {recipient}, 3);
    return sketch.finish();
  };
  const ir::IrModule module =
      module_of({build(ir::FunctionKind::FieldInitializer), build(ir::FunctionKind::Action)});
  const std::string message = "Transfer in field initializer executes at deployment";
  EXPECT_EQ(findings_of(I004TransferInInitializer{}, module),
            (std::vector<std::string>{testing::render("I004", at(2), message), testing::render("I004", at(3), message)}));
}

// Both transfers name a zero address, but only the one at 4 is expected in the result. At 1 it is
// a constant operand; at 4 it is the result of LoadZeroAddress, passed as the third operand after
// amount and source.
TEST(BuiltIr, ZeroAddressRecipientMustComeFromAnInstruction) {
  Sketch sketch;
  const Value amount = sketch.constant(ir::IrConstant::integer(1));
  const Value zero_constant = sketch.constant(ir::IrConstant::ZeroAddress{});
  sketch.effect(Opcode::Transfer, {amount, zero_constant}, 1);
  const Value source = sketch.value(Opcode::LoadCaller, {}, 2);
  const Value zero_loaded = sketch.value(Opcode::LoadZeroAddress, {}, 3);
  sketch.effect(Opcode::Transfer, {amount, source, zero_loaded}, 4);
  EXPECT_EQ(findings_of(C300TransferToZeroAddress{}, module_of({sketch.finish()})),
            (std::vector<std::string>{
                testing::render("C300", at(4), "Transfer destination is the zero address — funds will be burned")}));
}

TEST(BuiltIr, NullifierBracketsAroundPqVerifies) {
  enum class Where { Nowhere, Before, After };
  struct Row {
    std::string_view name;
    Opcode::Kind verify;
    Where membership_test;
    Where map_write;
    // When false, both the membership test and the write use a value unrelated to the signature,
    // so neither counts and the message says both are missing.
    bool keyed_on_signature;
    std::optional<std::string_view> missing;  // the message's placeholder; none: no finding
  };
  constexpr std::string_view kNeither =
      "no nullifier `MapHas` precedes the verify and no `MapSet` keyed on the signature follows it";
  constexpr std::string_view kNoWrite = "no `MapSet` keyed on the signature/key/hash follows a successful verify";
  constexpr std::string_view kNoTest = "no nullifier `MapHas` precedes the verify";
  // The wrong-way-round row has both instructions but expects the same message as having neither,
  // since position matters as much as presence.
  const Row rows[] = {
      {"bracketed", Opcode::PqVerifyDilithium, Where::Before, Where::After, true, std::nullopt},
      {"bracketed hybrid verify", Opcode::PqHybridVerify, Where::Before, Where::After, true, std::nullopt},
      {"membership test only", Opcode::PqVerifyDilithium, Where::Before, Where::Nowhere, true, kNoWrite},
      {"map write only", Opcode::PqVerifyDilithium, Where::Nowhere, Where::After, true, kNoTest},
      {"bracket the wrong way round", Opcode::PqVerifyDilithium, Where::After, Where::Before, true, kNeither},
      {"bracket keyed on an unrelated value", Opcode::PqHybridVerify, Where::Before, Where::After, false, kNeither},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Sketch sketch;
    const Value nullifiers = sketch.param();
    const Value signature = sketch.param();
    const Value key = sketch.param();
    const Value message = sketch.param();
    const Value unrelated = sketch.param();
    const Value flag = sketch.constant(ir::IrConstant::boolean(true));
    // The write is keyed on a hash of an encoding of the signature: two steps from it.
    const Value encoded = sketch.value(Opcode::AbiEncode, {signature}, 1);
    const Value hashed = sketch.value(Opcode::Keccak, {encoded}, 2);
    // The test uses the signature itself while the write uses its hash, so a bracketed row passes
    // only if both direct and derived keys are accepted.
    const Value test_key = row.keyed_on_signature ? signature : unrelated;
    const Value write_key = row.keyed_on_signature ? hashed : unrelated;
    // Called once on each side of the verify. An instruction marked Nowhere matches neither call
    // and is left out.
    auto bracket = [&](Where where) {
      if (row.membership_test == where) sketch.value(Opcode::MapHas, {nullifiers, test_key}, 3);
      if (row.map_write == where) sketch.value(Opcode::MapSet, {nullifiers, write_key, flag}, 4);
    };
    bracket(Where::Before);
    // The verify starts a new block, so "before" and "after" also cross blocks.
    const ir::BlockId verify_block = sketch.builder().create_block(at(0));
    // The jump closes the first block, so it has to be set before the builder switches to the new
    // one.
    sketch.builder().set_terminator(ir::Terminator::Jump{verify_block, {}});
    sketch.builder().switch_to(verify_block);
    // The signature is the last of the three operands, for the plain and the hybrid verify alike.
    sketch.value(row.verify, {key, message, signature}, 5);
    bracket(Where::After);
    sketch.builder().set_terminator(ir::Terminator::Return{});

    std::vector<std::string> expected;
    if (row.missing) {
      expected.push_back(testing::render(
          "C700", at(5), "PQ verify without nullifier protection: " + std::string(*row.missing) + " — replayable signature"));
    }
    EXPECT_EQ(findings_of(C700PqVerifyWithoutNonce{}, module_of({sketch.finish()})), expected);
  }
}

// No loop is built here: a single MapKeys or PqPop already counts as iteration, while ListFirst
// does not. The finding points at the function's span at(0), not at the instruction at 1, and a
// BatchUpTo annotation on the function silences it.
TEST(BuiltIr, CollectionIterationWithoutABatchLimit) {
  struct Row {
    std::string_view name;
    Opcode::Kind opcode;
    bool batch_limit;
    bool reported;
  };
  const Row rows[] = {
      {"map keys", Opcode::MapKeys, false, true},
      {"map keys with a batch limit", Opcode::MapKeys, true, false},
      {"priority-queue pop", Opcode::PqPop, false, true},
      {"first list element", Opcode::ListFirst, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Sketch sketch;
    sketch.value(row.opcode, {sketch.param()}, 1);
    if (row.batch_limit) sketch.builder().function().annotations.push_back(ir::IrAnnotation::BatchUpTo{8});
    std::vector<std::string> expected;
    if (row.reported) {
      expected.push_back(
          testing::render("C1100", at(0), "function `f` has an unbounded iteration without `@batch_up_to`"));
    }
    EXPECT_EQ(findings_of(C1100UnboundedLoop{}, module_of({sketch.finish()})), expected);
  }
}

// An action guarded by `when phase == k` for each of `guards`, storing `written` to the phase
// field (field 0) at offset 9.
ir::IrFunction phase_action(std::vector<u128> guards, u128 written, ir::FunctionKind kind = ir::FunctionKind::Action) {
  Sketch sketch(kind);
  // Each number gets its own load, comparison and guard. The loads share offset 1 and the
  // comparisons offset 2, because findings are expected only at the store.
  for (u128 k : guards) {
    const Value phase = sketch.value(Opcode::sload(ir::GlobalId{0}), {}, 1);
    const Value required = sketch.constant(ir::IrConstant::integer(k));
    const Value test = sketch.value(Opcode::Eq, {phase, required}, 2);
    sketch.builder().function().guards.push_back(ir::IrGuard::When{test});
  }
  sketch.effect(Opcode::sstore(ir::GlobalId{0}), {sketch.constant(ir::IrConstant::integer(written))}, 9);
  return sketch.finish();
}

TEST(BuiltIr, PhaseRegressionsOnWideNumbers) {
  // The low 64 bits of this number are all zero, so arithmetic cut to 64 bits would take the phase
  // for 0.
  const u128 big = u128{1} << 100;  // 1267650600228229401496703205376
  // The numbers are passed as text written out by hand, so the expected message does not rely on
  // the code that prints u128 values.
  auto regression = [](std::string_view k, std::string_view n) {
    return testing::render("C801", at(9),
                           "ceremony phase regression: action expects `phase == " + std::string(k) +
                               "` then writes `phase = " + std::string(n) + "` (must be strictly greater)");
  };
  struct Row {
    std::string_view name;
    ir::IrFunction function;
    std::vector<std::string> expected;
  };
  // Writing back the same number is already a regression, because the new phase must be strictly
  // greater. With guards 3 and 5, writing 4 passes the first but not the second, so the message
  // names 5. The view writes 1 after 2, which would be reported in an action.
  const Row rows[] = {
      {"beyond 64 bits, written back", phase_action({big}, big),
       {regression("1267650600228229401496703205376", "1267650600228229401496703205376")}},
      {"beyond 64 bits, advanced by one", phase_action({big}, big + 1), {}},
      {"the largest of two guards counts", phase_action({3, 5}, 4), {regression("5", "4")}},
      {"views are not visited", phase_action({2}, 1, ir::FunctionKind::View), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(findings_of(C801CeremonyPhaseBackwardTransition{}, module_of({row.function}, {"CeremonyPhase"})),
              row.expected);
  }
}

TEST(BuiltIr, EveryDetectorAcceptsEmptyAndMalformedFunctions) {
  const DetectorRegistry registry = DetectorRegistry::with_defaults();
  // Findings are appended detector by detector, so the expected list at the end follows the
  // registry's order and not the offsets in the code.
  auto run_all = [&](const ir::IrModule& module) {
    std::vector<Finding> findings;
    for (const auto& detector : registry.detectors()) {
      std::vector<Finding> found = detector->analyze(module, "");
      findings.insert(findings.end(), found.begin(), found.end());
    }
    return testing::render(findings);
  };
  EXPECT_TRUE(run_all(module_of({})).empty());

  // The entry names block 3 although the function has no blocks, so a detector that looked up the
  // entry unchecked would read out of range.
  ir::IrFunction no_blocks;
  no_blocks.entry = ir::BlockId{3};
  EXPECT_TRUE(run_all(module_of({no_blocks})).empty());

  // Operands missing everywhere, values never defined, branch targets that do not exist.
  Sketch sketch;
  const Value amount = sketch.constant(ir::IrConstant::integer(1));
  // Value 99 is never defined. C100 still appears in the expected list, so a guard on an unknown
  // value does not count as an access guard.
  sketch.builder().function().guards.push_back(ir::IrGuard::When{Value{99}});
  // The transfer has an amount but no recipient, and the store after it has no value. Both still
  // count by opcode, which gives C001 at the store.
  sketch.effect(Opcode::Transfer, {amount}, 1);
  sketch.effect(Opcode::sstore(ir::GlobalId{0}), {}, 2);
  // With only one operand there is no key to match, so this MapHas does not count as a nullifier
  // test for the verify at 4.
  sketch.value(Opcode::MapHas, {amount}, 3);
  sketch.value(Opcode::PqVerifyDilithium, {}, 4);
  sketch.value(Opcode::Keccak, {Value{99}}, 5);
  // Neither the condition nor the two target blocks exist, so following the branch must not assume
  // that a block id is valid.
  sketch.builder().set_terminator(ir::Terminator::Branch{Value{98}, ir::BlockId{7}, ir::BlockId{8}, {}, {}});
  // Malformed input is not ignored as a whole: the complete list is compared, so a detector that
  // starts or stops reporting on these shapes changes the result.
  EXPECT_EQ(run_all(module_of({sketch.finish()}, {"phase"})),
            (std::vector<std::string>{
                testing::render("C001", at(2), "state modified after external Transfer — reentrancy risk"),
                testing::render("W003", at(0), "action `f` performs an external call without `@non_reentrant`"),
                testing::render("C100", at(0), "action `f` modifies state with no access guard"),
                testing::render("W303", at(1), "function `f` transfers funds without a preceding assertion"),
                testing::render("I304", at(1), "function `f` transfers funds without emitting an event"),
                testing::render("C700", at(4),
                                "PQ verify without nullifier protection: no nullifier `MapHas` precedes the verify "
                                "and no `MapSet` keyed on the signature follows it — replayable signature"),
            }));
}

}  // namespace
}  // namespace zerlinth::lint
