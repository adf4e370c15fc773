/*
 * Checks the diagnostics of the IR validator: their codes, exact messages, spans and order. Small
 * helpers build modules by hand, because a builder would not easily give the malformed shapes
 * needed, such as missing blocks or wrong operand counts. Each helper uses its own fixed span, so
 * the span of a diagnostic shows whether it was placed at the function, the block or the
 * instruction.
 */
#include "ir/validate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zerlinth::ir {
namespace {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Severity;
using zerlinth::diag::Span;

Span span(std::uint32_t start, std::uint32_t end) { return Span{{0}, start, end}; }

Value v(std::uint32_t n) { return Value{n}; }
BlockId b(std::uint32_t n) { return BlockId{n}; }

// The span follows from the id: block 0 lies at 100 to 110, where terminator errors are expected.
// Parameters are numbered from 50, so a block with two has values 50 and 51.
IrBlock block(std::uint32_t id, std::size_t param_count = 0, Terminator terminator = Terminator::Return{}) {
  IrBlock out{BlockId{id}, {}, {}, std::move(terminator), span(100 + id, 110 + id)};
  for (std::size_t i = 0; i < param_count; ++i) out.params.push_back(Value{static_cast<std::uint32_t>(50 + i)});
  return out;
}

// Fills the operand list with value 0, since only its length matters here. The span 7 to 9 is
// where operand count errors are expected.
Instr instr(Opcode opcode, std::size_t operand_count) {
  return Instr{std::move(opcode), std::vector<Value>(operand_count, Value{0}), std::nullopt, span(7, 9), {}};
}

// Wraps the blocks in a single function with span 1 to 200, the place where a missing entry block
// is reported. The blocks are kept as given, with ids and positions that may disagree.
IrModule module_of(std::vector<IrBlock> blocks) {
  IrFunction function;
  function.name.name = "f";
  function.span = span(1, 200);
  function.blocks = std::move(blocks);
  IrModule module;
  module.functions.push_back(std::move(function));
  return module;
}

struct Expected {
  std::uint32_t code;
  std::string message;
  Span at;
};

// Compares in order, so a test also fixes the sequence of the diagnostics.
void expect_diagnostics(const std::vector<Diagnostic>& got, const std::vector<Expected>& expected) {
  // Leaves this helper on a length mismatch, before the loop could index past the shorter list.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].severity, Severity::Error);
    EXPECT_EQ(got[i].code.value, expected[i].code);
    EXPECT_EQ(got[i].message, expected[i].message);
    EXPECT_EQ(got[i].span, expected[i].at);
  }
}

TEST(Validate, MissingEntryBlock) {
  struct Case {
    std::string name;
    std::vector<IrBlock> blocks;
  };
  // The entry is the block with id 0, not the first in the list: blocks 1 and 2 without it give
  // the same single error as no blocks at all.
  const Case cases[] = {
      {"no blocks", {}},
      {"block 0 removed", {block(1), block(2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_diagnostics(validate(module_of(c.blocks)), {{402, "block has no terminator", span(1, 200)}});
  }
}

TEST(Validate, OperandCounts) {
  struct Case {
    std::string name;
    Opcode opcode;
    std::size_t operands;
    std::string message;  // empty: well formed
  };
  // Transfer accepts two or three operands, yet its message names only the minimum, so four
  // operands give "expects 2, got 4". For an external call the required count is arg_count + 1,
  // and the message prints the whole payload. Opcodes without an upper limit also accept an empty
  // list.
  const Case cases[] = {
      {"transfer with one", Opcode::Transfer, 1, "opcode `Transfer` expects 2 operand(s), got 1"},
      {"transfer with two", Opcode::Transfer, 2, ""},
      {"transfer with three", Opcode::Transfer, 3, ""},
      {"transfer with four names the minimum", Opcode::Transfer, 4, "opcode `Transfer` expects 2 operand(s), got 4"},
      {"external call needs arg_count + 1", Opcode::external_call({"f(address,uint256)", false, 2}), 2,
       "opcode `ExternalCall { abi_sig: \"f(address,uint256)\", is_view: false, arg_count: 2 }` expects 3 "
       "operand(s), got 2"},
      {"external call exact", Opcode::external_call({"f(address,uint256)", false, 2}), 3, ""},
      {"external call too many", Opcode::external_call({"g()", true, 0}), 2,
       "opcode `ExternalCall { abi_sig: \"g()\", is_view: true, arg_count: 0 }` expects 1 operand(s), got 2"},
      {"struct new empty", Opcode::struct_new(StructTypeId{1}), 0, ""},
      {"keccak empty", Opcode::Keccak, 0, ""},
      {"blake2 empty", Opcode::Blake2, 0, ""},
      {"abi encode empty", Opcode::AbiEncode, 0, ""},
      {"abi pack empty", Opcode::AbiPack, 0, ""},
      {"emit empty", Opcode::emit(Name{"Moved", span(3, 8)}), 0, ""},
      {"predicate call empty", Opcode::builtin_predicate_call({BuiltinPredicate::Kind::Funded}), 0, ""},
      {"choice match empty", Opcode::choice_match({"a", "b"}), 0,
       "opcode `ChoiceMatch([\"a\", \"b\"])` expects 1 operand(s), got 0"},
      {"sload with payload in message", Opcode::sload(GlobalId{3}), 1,
       "opcode `SLoad(GlobalId(3))` expects 0 operand(s), got 1"},
      {"binary with one", Opcode::AddChecked, 1, "opcode `AddChecked` expects 2 operand(s), got 1"},
      {"vdf verify with four", Opcode::VdfVerify, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IrBlock entry = block(0);
    entry.instrs.push_back(instr(c.opcode, c.operands));
    std::vector<Expected> expected;
    // An empty message stands for a well formed instruction, for which the expected list stays
    // empty.
    if (!c.message.empty()) expected.push_back({410, c.message, span(7, 9)});
    expect_diagnostics(validate(module_of({entry})), expected);
  }
}

TEST(Validate, TerminatorTargets) {
  const std::string mismatch = "block argument count mismatch: expected ";
  struct Case {
    std::string name;
    Terminator terminator;
    std::vector<Expected> expected;  // all at the span of block 0
  };
  // Block 1 has no parameters and block 2 has two. An unknown target counts as having none but is
  // still an error, hence "expected 0, got 0". The well formed FheBranch merges at block 2 without
  // passing it anything, so the merge block only has to exist; its parameters are not compared
  // with the branch.
  const Case cases[] = {
      {"jump with matching args", Terminator::Jump{b(2), {v(1), v(2)}}, {}},
      {"jump with too few args", Terminator::Jump{b(2), {v(1)}}, {{405, mismatch + "2, got 1", {}}}},
      {"jump to unknown block without args", Terminator::Jump{b(9), {}}, {{405, mismatch + "0, got 0", {}}}},
      {"jump to unknown block with args", Terminator::Jump{b(9), {v(1)}}, {{405, mismatch + "0, got 1", {}}}},
      {"branch checks then before else",
       Terminator::Branch{v(0), b(2), b(1), {}, {v(3)}},
       {{405, mismatch + "2, got 0", {}}, {405, mismatch + "0, got 1", {}}}},
      {"fhe branch with unknown merge after its targets",
       Terminator::FheBranch{v(0), b(2), b(1), b(7), {v(1)}, {}},
       {{405, mismatch + "2, got 1", {}}, {420, "FheBranch refers to an unknown merge block", {}}}},
      {"fhe branch well formed", Terminator::FheBranch{v(0), b(1), b(1), b(2), {}, {}}, {}},
      {"return is not checked", Terminator::Return{v(99)}, {}},
      {"revert is not checked", Terminator::RevertWith{"Nope", {v(1)}}, {}},
      {"unreachable is not checked", Terminator::Unreachable{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Expected> expected = c.expected;
    // The table leaves the spans empty, and they are filled in on a copy because the cases are
    // const.
    for (Expected& e : expected) e.at = span(100, 110);
    expect_diagnostics(validate(module_of({block(0, 0, c.terminator), block(1), block(2, 2)})), expected);
  }
}

TEST(Validate, FindsTargetsByIdAfterBlocksWereRemoved) {
  // Block 1 is gone: position 1 now holds block 2 with two parameters.
  IrModule module = module_of({block(0, 0, Terminator::Jump{b(2), {v(1), v(2)}}), block(2, 2), block(3, 1)});
  // Position 2 holds block 3 with one parameter, so a lookup by position would compare two
  // arguments with one and fail.
  EXPECT_TRUE(validate(module).empty());
  // A lookup by position would find block 2 here and report "expected 2"; by id there is no block
  // 1, which gives "expected 0".
  module.functions[0].blocks[0].terminator = Terminator::Jump{b(1), {}};
  expect_diagnostics(validate(module), {{405, "block argument count mismatch: expected 0, got 0", span(100, 110)}});
}

TEST(Validate, WalksFunctionsInOrderAndNeverChangesTheModule) {
  // The first function has no blocks, and its error must not keep the second function from being
  // checked.
  IrModule module = module_of({});
  IrModule second = module_of({block(0, 0, Terminator::Jump{b(4), {}})});
  // Differs from the block's span, so the second diagnostic shows that a jump error is placed at
  // the block, not at the function.
  second.functions[0].span = span(300, 400);
  module.functions.push_back(second.functions[0]);
  auto diagnostics = validate(module);
  expect_diagnostics(diagnostics, {{402, "block has no terminator", span(1, 200)},
                                   {405, "block argument count mismatch: expected 0, got 0", span(100, 110)}});
  EXPECT_EQ(module.functions[1].blocks.size(), 1u);
}

}  // namespace
}  // namespace zerlinth::ir
