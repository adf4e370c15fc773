/*
 * Checks which storage field a map or list operation is recorded as working on, and how the
 * validator judges that record. The first two tests build functions in which a container travels
 * from a load through writes and block parameters to an operation, then read the record from the
 * finished function. The last test skips the builder and sets the record by hand, so that it can
 * also be wrong.
 */
#include "ir/storage_roots.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ir/function_builder.h"
#include "ir/validate.h"

namespace zerlinth::ir {
namespace {

using types::Ty;
// One position serves for all that is built here, since no check looks at spans.
const zerlinth::diag::Span kAt{{0}, 1, 2};

// The field travels in the opcode's payload, so the load has no operands.
Value load(FunctionBuilder& f, std::uint32_t field, Ty ty) {
  return f.emit_value(Opcode::sload(GlobalId{field}), {}, std::move(ty), types::PrivacyDomain::Plaintext, kAt);
}
// Each call emits a new constant into the current block. Used inside an operand list, it runs
// before the operation is emitted, so the operation still ends up last in its block.
Value key(FunctionBuilder& f) {
  return f.emit_const(IrConstant::integer(1), Ty::amount(), kAt);
}
// Uses the block id as a position and needs a block with at least one instruction.
const Instr& last_instr(const IrFunction& function, BlockId block) { return function.blocks[block.index].instrs.back(); }
// The opcode must carry a root record, because the pointer is dereferenced unchecked. An empty
// result means that the record exists but names no field.
std::optional<GlobalId> field_of(const Instr& instr) { return instr.opcode.root()->field; }

const Ty kMap = Ty::map(Ty::amount(), Ty::amount());
const Ty kList = Ty::list(Ty::amount());

// The field each operation records, whatever path its container took: straight from the field,
// through a write of the same field, or through a join where every arm passes the same field.
TEST(StorageRoots, EachOperationNamesTheFieldItsContainerComesFrom) {
  FunctionBuilder f(0, Name{"f", kAt}, FunctionKind::Action, kAt);
  const Value balances = load(f, 0, kMap);
  f.emit_value(Opcode::MapGet, {balances, key(f)}, Ty::amount(), types::PrivacyDomain::Plaintext, kAt);
  // A map write yields the map as a new value; `written` must still lead back to field 0 although
  // it is not the loaded value itself.
  const Value written = f.emit_value(Opcode::MapSet, {balances, key(f), key(f)}, kMap, types::PrivacyDomain::Plaintext, kAt);
  f.emit_value(Opcode::MapGet, {written, key(f)}, Ty::amount(), types::PrivacyDomain::Plaintext, kAt);
  // Two arms that pass the same field, once read and once written.
  const BlockId left = f.create_block(kAt);
  const BlockId right = f.create_block(kAt);
  const BlockId same = f.create_block(kAt);
  // The join receives its map as a parameter, so the field can only be found by looking at what
  // both jumps pass.
  const Value same_map = f.add_block_param(same, kMap, types::PrivacyDomain::Plaintext, kAt);
  f.set_terminator(Terminator::Branch{key(f), left, right, {}, {}});
  f.switch_to(left);
  f.set_terminator(Terminator::Jump{same, {balances}});
  f.switch_to(right);
  f.set_terminator(Terminator::Jump{same, {written}});
  f.switch_to(same);
  f.emit_value(Opcode::MapGet, {same_map, key(f)}, Ty::amount(), types::PrivacyDomain::Plaintext, kAt);
  const BlockId entry{0};
  // Finishing consumes the builder, so the records are read from `built` from here on.
  IrFunction built = std::move(f).finish();
  // The entry block's three operations work on field 0.
  for (const Instr& instr : built.blocks[entry.index].instrs) {
    // The entry block also holds the load and the constants for keys and values, so instructions
    // without a record are passed over.
    if (instr.opcode.root() != nullptr) EXPECT_EQ(field_of(instr), GlobalId{0}) << instr.opcode.debug();
  }
  EXPECT_EQ(field_of(last_instr(built, same)), GlobalId{0});
}

TEST(StorageRoots, AContainerFromTwoFieldsOrFromNoFieldNamesNone) {
  FunctionBuilder f(0, Name{"f", kAt}, FunctionKind::Action, kAt);
  const Value first = load(f, 0, kList);
  // Both lists have the same type, so only the field they were loaded from tells them apart.
  const Value second = load(f, 1, kList);
  const BlockId left = f.create_block(kAt);
  const BlockId right = f.create_block(kAt);
  const BlockId join = f.create_block(kAt);
  const Value either = f.add_block_param(join, kList, types::PrivacyDomain::Plaintext, kAt);
  f.set_terminator(Terminator::Branch{key(f), left, right, {}, {}});
  f.switch_to(left);
  f.set_terminator(Terminator::Jump{join, {first}});
  f.switch_to(right);
  f.set_terminator(Terminator::Jump{join, {second}});
  f.switch_to(join);
  f.emit_value(Opcode::ListLength, {either}, Ty::amount(), types::PrivacyDomain::Plaintext, kAt);
  // A function parameter is a container that no load stands behind, the second way to end up
  // without a field.
  const Value parameter = f.add_param("items", kList, kAt);
  f.emit_value(Opcode::ListLength, {parameter}, Ty::amount(), types::PrivacyDomain::Plaintext, kAt);
  IrFunction built = std::move(f).finish();
  for (const Instr& instr : built.blocks[join.index].instrs) {
    // The join block holds nothing but the two ListLength operations, so each instruction must
    // have a record, and the record must be empty.
    ASSERT_NE(instr.opcode.root(), nullptr);
    EXPECT_EQ(field_of(instr), std::nullopt) << instr.opcode.debug();
  }
}

// The validator holds a recorded field to the module's fields and to the operation's kind.
TEST(StorageRoots, TheValidatorChecksTheRecordedField) {
  struct Case {
    const char* name;
    Opcode opcode;
    std::vector<std::uint32_t> codes;
  };
  // Field 0 is the map and field 1 the list. Code 411 covers both a field of the wrong kind and an
  // id the module does not have, while an empty record passes.
  const Case cases[] = {
      {"a map operation on the map", Opcode::on_field(Opcode::MapGet, GlobalId{0}), {}},
      {"a list operation on the list", Opcode::on_field(Opcode::ListLength, GlobalId{1}), {}},
      {"a map operation on the list", Opcode::on_field(Opcode::MapGet, GlobalId{1}), {411}},
      {"a list operation on the map", Opcode::on_field(Opcode::ListGet, GlobalId{0}), {411}},
      {"a field the module lacks", Opcode::on_field(Opcode::MapSet, GlobalId{7}), {411}},
      {"no field (left to the back end)", Opcode::on_field(Opcode::MapGet, std::nullopt), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IrModule module;
    module.fields.push_back(IrField{.name = "balances", .ty = kMap, .id = GlobalId{0}});
    module.fields.push_back(IrField{.name = "items", .ty = kList, .id = GlobalId{1}});
    IrFunction function;
    function.blocks.push_back(IrBlock{BlockId{0}, {}, {}, Terminator::Return{}, kAt});
    const OperandCount count = c.opcode.operand_count();
    // The minimum number of operands keeps the operand count check quiet, so 411 is the only code
    // a case can expect. The operands all name value 0, which nothing defines; that raises no
    // diagnostic.
    function.blocks[0].instrs.push_back(Instr{c.opcode, std::vector<Value>(count.min, Value{0}), std::nullopt, kAt, {}});
    module.functions.push_back(std::move(function));
    std::vector<std::uint32_t> codes;
    for (const zerlinth::diag::Diagnostic& d : validate(module)) codes.push_back(d.code.value);
    EXPECT_EQ(codes, c.codes);
  }
}

}  // namespace
}  // namespace zerlinth::ir
