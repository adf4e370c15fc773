/*
 * Pins how contract fields map to storage slots, and how the layout report and the collision check
 * describe that mapping. In the field lists built here a counter hands out slots in declaration
 * order, a struct takes one slot per word it holds, and a field with an explicit slot leaves the
 * counter where it was. The slot and layout tests share one set of struct records, whose ids match
 * the struct types used in the fields; the collision cases use modules without structs.
 */
#include "evm/storage.h"

#include <gtest/gtest.h>

#include "module_fixture.h"

namespace zerlinth::evm {
namespace {

using testing::field;
using testing::hex;
using types::Ty;

// Names `Spot` by id 0, so `Spot` has to keep that id in records().
Ty struct_ty() { return Ty::Struct{types::StructId{0}}; }

// `Spot` has four word members; `Pair` holds a word and a `Spot`, inline.
const std::vector<ir::IrStruct>& records() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for later callers.
  static const std::vector<ir::IrStruct> structs = [] {
    ir::IrStruct spot{"Spot", {}, {}, ir::StructTypeId{0}, struct_ty()};
    for (const char* name : {"a", "b", "c", "d"}) spot.fields.push_back({name, Ty::amount(), {}, false});
    ir::IrStruct pair{"Pair", {}, {}, ir::StructTypeId{1}, Ty::Struct{types::StructId{1}}};
    pair.fields.push_back({"n", Ty::amount(), {}, false});
    pair.fields.push_back({"spot", struct_ty(), {}, false});
    return std::vector<ir::IrStruct>{spot, pair};
  }();
  return structs;
}

// Looks up each field by its id against the whole list, so entry i of the result belongs to
// fields[i].
std::vector<std::uint32_t> slots_of(const std::vector<ir::IrField>& fields) {
  std::vector<std::uint32_t> slots;
  for (const ir::IrField& f : fields) slots.push_back(slot_for_global(fields, f.id, records()));
  return slots;
}

TEST(StorageSlots, StructsTakeTheirMembersSlotsAndExplicitSlotsKeepTheCounter) {
  struct Case {
    const char* name;
    std::vector<ir::IrField> fields;
    std::vector<std::uint32_t> slots;
  };
  // With the counter only, `a` takes 0, the four words of `s` take 1 to 4, and `b` gets 5. With
  // `s` placed at 10 the counter still stands at 1 when `b` comes. A `Pair` spans 1 + 4 slots, so
  // the field after it gets 5.
  const Case cases[] = {
      {"counter only",
       {field("a", Ty::amount(), 0), field("s", struct_ty(), 1), field("b", Ty::boolean(), 2)},
       {0, 1, 5}},
      {"explicit slot on the struct",
       {field("a", Ty::amount(), 0), field("s", struct_ty(), 1, 10), field("b", Ty::boolean(), 2)},
       {0, 10, 1}},
      {"a nested struct lies inline",
       {field("p", Ty::Struct{types::StructId{1}}, 0), field("b", Ty::boolean(), 1)},
       {0, 5}},
      {"maps and lists take one slot",
       {field("m", Ty::map(Ty::address(), Ty::amount()), 0), field("l", Ty::list(Ty::amount()), 1),
        field("x", Ty::amount(), 2)},
       {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slots_of(c.fields), c.slots);
  }
}

TEST(StorageSlots, UnknownIdGetsTheSlotAfterTheLastField) {
  const std::vector<ir::IrField> fields = {field("a", Ty::amount(), 0), field("s", struct_ty(), 1),
                                           field("c", Ty::amount(), 2, 40)};
  // `a` takes 0 and `s` takes 1 to 4, while `c` at 40 does not move the counter, so an id that no
  // field has yields 5. With no fields the counter is still at 0.
  EXPECT_EQ(slot_for_global(fields, ir::GlobalId{7}, records()), 5u);
  EXPECT_EQ(slot_for_global({}, ir::GlobalId{0}), 0u);
}

TEST(StorageSlots, TableAnswersLikeTheScanForRepeatedAndStrayIds) {
  // Ids as a damaged module may carry them: one twice (the first gives the slot, the last is
  // the field found), and one far past the number of fields.
  const std::vector<ir::IrField> fields = {field("a", Ty::amount(), 0), field("s", struct_ty(), 3),
                                           field("again", Ty::amount(), 0, 40), field("far", Ty::amount(), 4000000000u)};
  const SlotTable table(fields, records());
  struct Case {
    std::uint32_t id;
    std::uint32_t slot;
    const char* field;
  };
  // The counter gives `a` 0, `s` 1 to 4 and `far` 5, and `again` at 40 does not touch it. Ids 1
  // and 3999999999 belong to no field, so they get the end value 6 and a null field.
  const Case cases[] = {{0, 0, "again"}, {3, 1, "s"}, {4000000000u, 5, "far"}, {1, 6, nullptr}, {3999999999u, 6, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(table.slot_of(ir::GlobalId{c.id}), c.slot);
    EXPECT_EQ(slot_for_global(fields, ir::GlobalId{c.id}, records()), c.slot);
    const ir::IrField* found = table.field_of(ir::GlobalId{c.id});
    if (c.field == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      // Stops the test on null, because the next check dereferences the pointer.
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->name, c.field);
    }
  }
}

TEST(StorageLayoutReport, TypeTextsSizesAndBigEndianSlots) {
  ir::IrModule module;
  module.structs = records();
  module.fields = {
      field("owner", Ty::address(), 0),
      field("open", Ty::boolean(), 1),
      field("balances", Ty::map(Ty::address(), Ty::ciphertext(Ty::amount())), 2),
      field("secret", Ty::ciphertext(Ty::amount()), 3),
      field("history", Ty::list(Ty::time()), 4),
      field("spot", struct_ty(), 5),
      field("deadline", Ty::time(), 6, 0x01020304),
      field("phase", Ty::Choice{types::ChoiceTypeId{0}}, 7),
      field("nested", Ty::map(Ty::hash(), Ty::list(struct_ty())), 8),
  };
  struct Expected {
    const char* name;
    const char* ty;
    std::uint32_t size;
    const char* slot;
    const char* encoding;
  };
  // `spot` covers four words, 128 bytes, from slot 5. `deadline` has its own slot, so `phase`
  // follows at 9 and `nested` at 0a. An element type directly under a ciphertext or list field
  // prints as `_`, while a map spells out its nested types.
  const Expected expected[] = {
      {"owner", "address", 20, "00", "inplace"},
      {"open", "bool", 1, "01", "inplace"},
      {"balances", "map<address, ciphertext<uint256>>", 32, "02", "mapping"},
      {"secret", "ciphertext<_>", 32, "03", "inplace"},
      {"history", "[_]", 32, "04", "dynamic_array"},
      {"spot", "struct Spot", 128, "05", "inplace"},
      {"deadline", "uint256", 32, "01020304", "inplace"},
      {"phase", "choice", 1, "09", "inplace"},
      {"nested", "map<bytes32, [struct Spot]>", 32, "0a", "mapping"},
  };
  const StorageLayout layout = compute_layout(module);
  // The checks below index the layout directly and pair it with `expected` by position, so a wrong
  // length must end the test here.
  ASSERT_EQ(layout.size(), std::size(expected));
  // A map describes its key and value, a list its element, down the nesting.
  ASSERT_EQ(layout[8].inner.size(), 1u);
  EXPECT_EQ(layout[8].key, "bytes32");
  EXPECT_EQ(layout[8].inner[0].encoding, "dynamic_array");
  ASSERT_EQ(layout[8].inner[0].inner.size(), 1u);
  EXPECT_EQ(layout[8].inner[0].inner[0].ty, "struct Spot");
  // A struct lists its members with their slots from its own first one.
  ASSERT_EQ(layout[5].members.size(), 4u);
  EXPECT_EQ(layout[5].slots, 4u);
  EXPECT_EQ(layout[5].members[3].name, "d");
  // Member slots count from the start of the struct: `d` is at 3, not at 5 + 3 = 8. The slot is a
  // 32-byte big-endian word, so a small number sits in its last byte.
  EXPECT_EQ(layout[5].members[3].slot[31], 3);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(layout[i].name, expected[i].name);
    EXPECT_EQ(layout[i].ty, expected[i].ty);
    EXPECT_EQ(layout[i].size, expected[i].size);
    // Fields are not packed together: even the one-byte `open` starts at offset 0 of a slot of its
    // own.
    EXPECT_EQ(layout[i].offset, 0u);
    EXPECT_EQ(layout[i].encoding, expected[i].encoding);
    const std::string word = hex(layout[i].slot);
    const std::string slot = expected[i].slot;
    // The table keeps only the low digits, so they are padded to the 64 hex digits of a full word;
    // `01020304` gets 56 zeros in front.
    EXPECT_EQ(word, std::string(64 - slot.size(), '0') + slot);
  }
}

// A collision as "field other slot", for readable failures.
using Triple = std::string;

TEST(SlotCollisions, FirstHolderAndReservedSlots) {
  struct Case {
    const char* name;
    std::vector<ir::IrField> fields;
    std::vector<Triple> triples;
  };
  // A later field is reported against the first holder of the slot, so with three fields at 3 `c`
  // is paired with `a`, not with `b`. A reserved slot is reported for each field placed on it, and
  // for `y` that comes before its clash with `x`. The order of the triples is part of the
  // expectation.
  const Case cases[] = {
      {"no collision", {field("a", Ty::amount(), 0), field("b", Ty::amount(), 1, 9)}, {}},
      {"two fields at slot 3",
       {field("a", Ty::amount(), 0, 3), field("b", Ty::amount(), 1, 3), field("c", Ty::amount(), 2, 3)},
       {"b a 3", "c a 3"}},
      {"explicit slot on the counter's slot",
       {field("a", Ty::amount(), 0), field("b", Ty::amount(), 1, 0)},
       {"b a 0"}},
      {"lock slot", {field("lock", Ty::boolean(), 0, 4294967295u)},
       {"lock <reserved: reentrancy-lock slot> 4294967295"}},
      {"deployer slot", {field("who", Ty::address(), 0, 4294967294u)},
       {"who <reserved: deployer-auth slot> 4294967294"}},
      {"reserved triple before the holder's",
       {field("x", Ty::amount(), 0, 4294967295u), field("y", Ty::amount(), 1, 4294967295u)},
       {"x <reserved: reentrancy-lock slot> 4294967295", "y <reserved: reentrancy-lock slot> 4294967295",
        "y x 4294967295"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ir::IrModule module;
    module.fields = c.fields;
    std::vector<Triple> got;
    for (const SlotCollision& collision : detect_slot_collisions(module)) {
      got.push_back(collision.field + " " + collision.other + " " + std::to_string(collision.slot));
    }
    EXPECT_EQ(got, c.triples);
  }
}

}  // namespace
}  // namespace zerlinth::evm
