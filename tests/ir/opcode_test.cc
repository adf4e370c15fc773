/*
 * Checks what is computed from the opcode table: operand ranges, debug text, equality and the
 * targets of terminators. Payloads matter throughout, since they can change the operand count,
 * appear in the debug text and take part in comparison.
 */
#include "ir/opcode.h"

#include <gtest/gtest.h>

#include "ir/block.h"

namespace zerlinth::ir {
namespace {

// The table's numbers and names are pinned where it is defined; what is computed from it is
// checked here.
TEST(Opcode, OperandCountsFromTheTable) {
  // A count is a minimum and a maximum, and an empty maximum means no upper limit. An external
  // call with two arguments needs exactly three operands, one more than its arg_count.
  EXPECT_EQ(Opcode(Opcode::Transfer).operand_count(), (OperandCount{2, 3}));
  EXPECT_EQ(Opcode::struct_new(StructTypeId{0}).operand_count(), (OperandCount{0, std::nullopt}));
  EXPECT_EQ(Opcode::external_call({"f(address,uint256)", false, 2}).operand_count(), (OperandCount{3, 3}));
}

TEST(Opcode, DebugFormShowsThePayload) {
  struct Case {
    Opcode opcode;
    std::string debug;
  };
  // An opcode without payload prints as its bare name. Emit prints the event name but not its
  // span.
  const Case cases[] = {
      {Opcode::FheAdd, "FheAdd"},
      {Opcode::sload(GlobalId{3}), "SLoad(GlobalId(3))"},
      {Opcode::struct_new(StructTypeId{2}), "StructNew(StructTypeId(2))"},
      {Opcode::struct_get(4), "StructGet(4)"},
      {Opcode::emit(Name{"Moved", {}}), "Emit(Moved)"},
      {Opcode::builtin_predicate_call({BuiltinPredicate::Kind::Funded}), "BuiltinPredicateCall(funded)"},
      {Opcode::external_call({"balance_of(address)", true, 1}),
       "ExternalCall { abi_sig: \"balance_of(address)\", is_view: true, arg_count: 1 }"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.opcode.debug(), c.debug);
}

TEST(Opcode, EqualityComparesThePayload) {
  EXPECT_EQ(Opcode::sload(GlobalId{1}), Opcode::sload(GlobalId{1}));
  EXPECT_NE(Opcode::sload(GlobalId{1}), Opcode::sload(GlobalId{2}));
  EXPECT_NE(Opcode(Opcode::SLoad), Opcode(Opcode::SStore));
  // The two names differ only in the end of their span, 2 against 3, so the span counts in the
  // comparison.
  EXPECT_NE(Opcode::emit({"A", {{0}, 1, 2}}), Opcode::emit({"A", {{0}, 1, 3}}));
}

TEST(Terminator, TargetsInTableOrder) {
  const BlockId b1{1}, b2{2}, b3{3};
  EXPECT_EQ(Terminator(Terminator::Jump{b2, {}}).targets(), std::vector<BlockId>{b2});
  // The first target is b2 and the second b1, so a result sorted by id would fail here.
  EXPECT_EQ(Terminator(Terminator::Branch{Value{0}, b2, b1, {}, {}}).targets(), (std::vector<BlockId>{b2, b1}));
  // The merge block comes last, after both arms.
  EXPECT_EQ(Terminator(Terminator::FheBranch{Value{0}, b1, b2, b3, {}, {}}).targets(),
            (std::vector<BlockId>{b1, b2, b3}));
  EXPECT_TRUE(Terminator(Terminator::Return{}).targets().empty());
  EXPECT_TRUE(Terminator(Terminator::RevertWith{"E", {}}).targets().empty());
  EXPECT_TRUE(Terminator(Terminator::Unreachable{}).targets().empty());
}

}  // namespace
}  // namespace zerlinth::ir
