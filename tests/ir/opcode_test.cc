#include "ir/opcode.h"

#include <gtest/gtest.h>

#include "ir/block.h"

namespace zerlinth::ir {
namespace {

TEST(Opcode, NumbersNamesAndCounts) {
  struct Case {
    Opcode opcode;
    std::uint8_t number;
    std::string_view name;
    OperandCount count;
  };
  const Case cases[] = {
      {Opcode::Add, 0, "Add", {2, 2}},
      {Opcode::DurationScale, 28, "DurationScale", {2, 2}},
      {Opcode::sload(GlobalId{3}), 29, "SLoad", {0, 0}},
      {Opcode::sstore(GlobalId{3}), 30, "SStore", {1, 1}},
      {Opcode::struct_new(StructTypeId{0}), 54, "StructNew", {0, std::nullopt}},
      {Opcode::choice_match({}), 57, "ChoiceMatch", {1, std::nullopt}},
      {Opcode::AbiEncode, 67, "AbiEncode", {0, std::nullopt}},
      {Opcode::FheSelect, 84, "FheSelect", {3, 3}},
      {Opcode::VdfVerify, 91, "VdfVerify", {4, 4}},
      {Opcode::ShamirSplit, 100, "ShamirSplit", {4, 4}},
      {Opcode::Transfer, 106, "Transfer", {2, 3}},
      {Opcode::LoadZeroAddress, 119, "LoadZeroAddress", {0, 0}},
      {Opcode::coerce(types::Ty::amount()), 123, "Coerce", {1, 1}},
      {Opcode::external_call({"f(address)", true, 1}), 124, "ExternalCall", {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.opcode.variant_number(), c.number);
    EXPECT_EQ(c.opcode.stable_name(), c.name);
    EXPECT_EQ(c.opcode.operand_count(), c.count);
  }
}

TEST(Opcode, DebugFormShowsThePayload) {
  struct Case {
    Opcode opcode;
    std::string debug;
  };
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
  EXPECT_NE(Opcode::emit({"A", {{0}, 1, 2}}), Opcode::emit({"A", {{0}, 1, 3}}));
}

TEST(Terminator, TargetsInTableOrder) {
  const BlockId b1{1}, b2{2}, b3{3};
  EXPECT_EQ(Terminator(Terminator::Jump{b2, {}}).targets(), std::vector<BlockId>{b2});
  EXPECT_EQ(Terminator(Terminator::Branch{Value{0}, b2, b1, {}, {}}).targets(), (std::vector<BlockId>{b2, b1}));
  EXPECT_EQ(Terminator(Terminator::FheBranch{Value{0}, b1, b2, b3, {}, {}}).targets(),
            (std::vector<BlockId>{b1, b2, b3}));
  EXPECT_TRUE(Terminator(Terminator::Return{}).targets().empty());
  EXPECT_TRUE(Terminator(Terminator::RevertWith{"E", {}}).targets().empty());
  EXPECT_TRUE(Terminator(Terminator::Unreachable{}).targets().empty());
}

}  // namespace
}  // namespace zerlinth::ir
