/*
 * Checks how single IR operations become EVM code by generating a one-function module and
 * comparing its entry block with bytes written by hand. `run` drives these comparisons: a row's
 * builder adds IR and hands back a second function, called after generation because label offsets
 * exist only then. Helpers such as `entry_slot`, `bounds_check` and `read_whole_word` write
 * sequences that several rows share. The later tests compare diagnostic codes, for operations that
 * are refused and for close relatives that must still lower. Expected operands are pushed in
 * reverse, since the EVM takes its first operand from the top of the stack.
 */
#include <gtest/gtest.h>

#include <functional>

#include "evm/generator.h"
#include "evm/precompile.h"
#include "fixture.h"
#include "support/keccak.h"

namespace zerlinth::evm {
namespace {

using namespace testing;
using Op = ir::Opcode;

// Selectors and addresses are fixed-size arrays, while `push_bytes` is handed a vector here; the
// bytes keep their order, most significant first.
std::vector<std::uint8_t> bytes_of(const Selector& s) { return {s.begin(), s.end()}; }
std::vector<std::uint8_t> bytes_of(const Address& a) { return {a.begin(), a.end()}; }

// One lowering: `build` writes the IR of function `f` and returns how to write the expected
// code of its entry block once the labels are known.
struct Case {
  std::string name;
  // The returned function outlives the builder's locals, so it must capture values such as `r` by
  // copy. It relies on their `index`, which names the value word the code stores to.
  std::function<std::function<void(Bytecode&, const Generated&)>(ModuleFixture&, ir::FunctionBuilder&)> build;
  // Diagnostic codes in the order they are reported; left empty, the row demands that the lowering
  // reports nothing.
  std::vector<std::uint32_t> codes = {};
  EvmConfig config = {};
};

// Compares code and diagnostics for one fresh module per row, so fields and value indices start
// from zero again and rows cannot influence one another.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleFixture m;
    auto f = m.function("f");
    // The builder runs before `f` is moved into the module, because it still has to append
    // instructions; `f` is not used after the move.
    auto expect = c.build(m, f);
    m.add(std::move(f));
    Generated g = generate(m.module, c.config);
    Bytecode expected;
    expect(expected, g);
    // The rows set no terminator of their own, and the entry block then ends in STOP, so the rows
    // leave it out of what they write.
    expected.stop();
    EXPECT_EQ(g.body(), expected.bytes()) << "got:  " << disassemble(g.body()) << "\nwant: " << disassemble(expected);
    EXPECT_EQ(g.codes(), c.codes);
  }
}

// A row for `op` over two integer constants (9 and 4), as first and second operand.
Case over_nine_and_four(std::string name, Op op, std::function<void(Bytecode&, const Generated&)> rest) {
  return {std::move(name), [op, rest](ModuleFixture&, ir::FunctionBuilder& f) {
            ir::Value r = value(f, op, {integer(f, 9), integer(f, 4)});
            return [rest, r](Bytecode& b, const Generated& g) {
              rest(b, g);
              b.store(r.index);
            };
          }};
}

// For an operation a op b the EVM wants a on top, so 4 goes down before 9 and SUB yields 9 - 4 =
// 5, not -5. There is no opcode for `le` or `ge`, so they are the negated opposite: 9 <= 4 is the
// ISZERO of 9 > 4, which is 0. Shifts are the exception in push order, because SHL takes the
// amount from the top: 9 << 4 = 144.
TEST(Lowering, PlainOperationsKeepTheEvmOperandOrder) {
  run({
      over_nine_and_four("sub pushes the second operand first", Op::Sub,
                         [](Bytecode& b, const Generated&) { b.push(4).push(9).op(SUB); }),
      over_nine_and_four("lt", Op::Lt, [](Bytecode& b, const Generated&) { b.push(4).push(9).op(LT); }),
      over_nine_and_four("ne", Op::Ne, [](Bytecode& b, const Generated&) { b.push(4).push(9).op(EQ).op(ISZERO); }),
      over_nine_and_four("le", Op::Le, [](Bytecode& b, const Generated&) { b.push(4).push(9).op(GT).op(ISZERO); }),
      over_nine_and_four("ge", Op::Ge, [](Bytecode& b, const Generated&) { b.push(4).push(9).op(LT).op(ISZERO); }),
      over_nine_and_four("shift pushes the amount last", Op::ShiftLeft,
                         [](Bytecode& b, const Generated&) { b.push(9).push(4).op(SHL); }),
      over_nine_and_four("division by a non-zero literal has no guard", Op::Div,
                         [](Bytecode& b, const Generated&) { b.push(4).push(9).op(DIV); }),
      {"signed negation is 0 - x",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value r = value(f, Op::SignedNeg, {integer(f, 1)});
         // Zero is pushed last and so is the minuend: 0 - 1 wraps to 2^256 - 1, which is -1 in
         // two's complement.
         return [r](Bytecode& b, const Generated&) { b.push(1).push0().op(SUB).store(r.index); };
       }},
      {"a duration constant is pushed in seconds",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         // The unit is resolved while generating code: 7 days * 86400 seconds = 604800, so no
         // multiplication is left for run time.
         ir::Value week = constant(f, ir::IrConstant::Duration{7, DurationUnit::Days}, Ty::duration());
         ir::Value r = value(f, Op::Add, {integer(f, 1), week});
         return [r](Bytecode& b, const Generated&) { b.push(604800).push(1).op(ADD).store(r.index); };
       }},
      {"deployer, caller and the origin check",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         // The deployer is read from storage slot 0xFFFFFFFE, far from the low slots, counted from
         // 0, that declared fields occupy in these tests.
         ir::Value d = value(f, Op::LoadDeployer, {}, Ty::address());
         ir::Value s = value(f, Op::IsCallerSender, {}, Ty::boolean());
         effect(f, Op::Assert, {s});
         return [d, s](Bytecode& b, const Generated& g) {
           // `IsCallerSender` compares ORIGIN with CALLER, so it is 1 when the transaction's
           // originator calls directly and 0 when another contract stands between them.
           b.push(0xFFFFFFFE).op(SLOAD).store(d.index).op(ORIGIN).op(CALLER).op(EQ).store(s.index);
           // JUMPI jumps on a non-zero condition, so the asserted value is inverted first: a false
           // assertion becomes 1 and goes to the revert stub.
           b.load(s.index).op(ISZERO).push_offset(g.revert()).op(JUMPI);
         };
       }},
  });
}

// EVM arithmetic wraps silently, so the checked operations add a test and a jump to the shared
// revert stub. The guard has to leave the result, and nothing else, on the stack for the store
// that follows.
TEST(Lowering, CheckedArithmeticRevertsOnOverflow) {
  run({
      over_nine_and_four("add", Op::AddChecked,
                         [](Bytecode& b, const Generated& g) {
                           // A wrapped sum is smaller than either operand, so one comparison is
                           // enough. With 9 and 4 the sum is 13 and 9 > 13 is 0, so no jump is
                           // taken; had the addition wrapped, 9 > sum would be 1. DUP1 keeps the
                           // sum for the store.
                           b.push(4).push(9).op(ADD).op(DUP1).push(9).op(GT).push_offset(g.revert()).op(JUMPI);
                         }),
      over_nine_and_four("time minus duration is checked too", Op::TimeSub,
                         [](Bytecode& b, const Generated& g) {
                           // The check comes before the subtraction: 9 < 4 is 0, so the code goes
                           // on, whereas 4 - 9 would revert. LT consumes both operands, which is
                           // why they are pushed a second time for SUB.
                           b.push(4).push(9).op(LT).push_offset(g.revert()).op(JUMPI).push(4).push(9).op(SUB);
                         }),
      over_nine_and_four("duration scaling is a checked product", Op::DurationScale,
                         [](Bytecode& b, const Generated& g) {
                           // The skip label carries the function's name and a number, which keeps
                           // the labels of several products apart.
                           const std::uint32_t ok = g.offset_of("__mulok_f@0_2");
                           // A first factor of zero skips the check. EVM division by zero gives 0,
                           // so for 0 * 4 the test 0 / 0 == 4 would fail and revert a correct
                           // product.
                           b.push(4).push(9).op(MUL).push(9).op(ISZERO).push_offset(ok).op(JUMPI);
                           // Dividing the product by the first factor must give back the second:
                           // 36 / 9 = 4, so EQ gives 1, ISZERO gives 0 and no revert follows.
                           // SWAP1 puts the product on top as the dividend. After a wrap the
                           // quotient no longer matches.
                           b.op(DUP1).push(9).op(SWAP1).op(DIV).push(4).op(EQ).op(ISZERO);
                           // Both ways into this JUMPDEST arrive with just the product on the
                           // stack, so the store after it works for either.
                           b.push_offset(g.revert()).op(JUMPI).op(JUMPDEST);
                         }),
      {"division by a computed value is guarded",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         // Reading a field makes the divisor a run-time value, so the generator cannot rule out
         // zero as it can for the literal 4.
         ir::Value d = value(f, Op::sload(m.field("d", Ty::amount())), {});
         ir::Value r = value(f, Op::Div, {integer(f, 9), d});
         return [d, r](Bytecode& b, const Generated& g) {
           b.push(0).op(SLOAD).store(d.index);
           // Without this guard a zero divisor would go unnoticed, because DIV answers 0 instead
           // of failing. The divisor is loaded again afterwards, since the test used up its copy.
           b.load(d.index).op(ISZERO).push_offset(g.revert()).op(JUMPI);
           b.load(d.index).push(9).op(DIV).store(r.index);
         };
       }},
      {"remainder by a literal zero is reported",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value r = value(f, Op::Mod, {integer(f, 9), integer(f, 0)});
         // A divisor known to be zero is reported as 519 at compile time; the plain MOD is still
         // emitted, with no run-time guard around it.
         return [r](Bytecode& b, const Generated&) { b.push(0).push(9).op(MOD).store(r.index); };
       },
       {519}},
  });
}

// The slot of a map entry: Keccak-256(key ‖ slot), with the key already on the stack and the
// map's slot in the value word `map`.
Bytecode& entry_slot(Bytecode& b, std::uint32_t map) {
  // MSTORE takes the offset from the top, so pushing 0 stores the waiting key at byte 0 and the
  // slot then goes to byte 32. The hash covers those 0x40 bytes and leaves the entry's slot on the
  // stack. Both words are scratch memory below the value words, which start at 0x80.
  return b.push0().op(MSTORE).load(map).push(0x20).op(MSTORE).push(0x40).push0().op(KECCAK256);
}
// Keccak-256(slot) of the list whose slot is in the value word `list`: where its elements begin.
Bytecode& list_base(Bytecode& b, std::uint32_t list) {
  // The slot alone is hashed, 32 bytes from memory 0; element i of a list of words then lies at
  // this hash plus i.
  return b.load(list).push0().op(MSTORE).push(0x20).push0().op(KECCAK256);
}
// Reverts unless the constant or value word index is below the length stored at the list's slot.
Bytecode& bounds_check(Bytecode& b, std::uint32_t list, const std::function<void(Bytecode&)>& index,
                       const Generated& g) {
  // The length is pushed first so that LT asks index < length. For length 2, index 1 passes, while
  // index 2 gives 0, which ISZERO turns into a taken jump. `index` must push a single word; the
  // check consumes it, so callers push the index again for the address.
  b.load(list).op(SLOAD);
  index(b);
  return b.op(LT).op(ISZERO).push_offset(g.revert()).op(JUMPI);
}

// A map or list field is a reference to its slot: its value word holds the slot number, and
// entries and elements are found from there by the Solidity layout.
TEST(Lowering, StorageMapsAndLists) {
  run({
      {"a map read hashes the key with the field's slot",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         // This unused field takes slot 0, so the map sits at slot 1 and the expected code proves
         // that the field's own slot is hashed.
         m.field("x", Ty::amount());
         ir::Value map = value(f, Op::sload(m.field("balances", Ty::map(Ty::address(), Ty::amount()))), {});
         ir::Value key = value(f, Op::LoadCaller, {}, Ty::address());
         ir::Value r = value(f, Op::MapGet, {map, key});
         return [=](Bytecode& b, const Generated&) {
           // Loading a map field emits no SLOAD: the value word simply receives the slot number 1,
           // which `entry_slot` later loads as the second half of the hashed bytes.
           b.push(1).store(map.index).op(CALLER).store(key.index);
           entry_slot(b.load(key.index), map.index).op(SLOAD).store(r.index);
         };
       }},
      {"a write's result stands for its map",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         ir::Value map = value(f, Op::sload(m.field("balances", Ty::map(Ty::address(), Ty::amount()))), {});
         ir::Value key = value(f, Op::LoadCaller, {}, Ty::address());
         ir::Value written = value(f, Op::MapSet, {map, key, integer(f, 5)});
         ir::Value r = value(f, Op::MapGet, {written, key});
         return [=](Bytecode& b, const Generated&) {
           b.push(0).store(map.index).op(CALLER).store(key.index);
           // The value 5 is pushed before the key, so it lies under the computed slot, as SSTORE
           // expects. The result word of the write then gets a copy of the map's slot number.
           entry_slot(b.push(5).load(key.index), map.index).op(SSTORE).load(map.index).store(written.index);
           // Reading through `written` therefore hashes the same slot and finds the entry just
           // stored.
           entry_slot(b.load(key.index), written.index).op(SLOAD).store(r.index);
         };
       }},
      {"an entry of a map of maps is hashed twice",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         const Ty inner = Ty::map(Ty::address(), Ty::boolean());
         ir::Value map = value(f, Op::sload(m.field("votes", Ty::map(Ty::amount(), inner))), {});
         // The inner map is not loaded when its row is looked up: the result's map type makes the
         // lowering keep the entry's slot as a reference instead of reading it.
         ir::Value row = value(f, Op::MapGet, {map, integer(f, 3)}, inner);
         ir::Value key = value(f, Op::LoadCaller, {}, Ty::address());
         ir::Value r = value(f, Op::MapGet, {row, key});
         return [=](Bytecode& b, const Generated&) {
           b.push(0).store(map.index);
           // `row` holds Keccak-256(3 ‖ 0), and the second hash uses it as the slot of the inner
           // map, giving Keccak-256(caller ‖ row).
           entry_slot(b.push(3), map.index).store(row.index).op(CALLER).store(key.index);
           entry_slot(b.load(key.index), row.index).op(SLOAD).store(r.index);
         };
       }},
      {"a list read checks the index against the length",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         ir::Value list = value(f, Op::sload(m.field("items", Ty::list(Ty::amount()))), {});
         ir::Value r = value(f, Op::ListGet, {list, integer(f, 2)});
         return [=](Bytecode& b, const Generated& g) {
           b.push(0).store(list.index);
           // Unused storage reads as zero, so without this check an index past the end would
           // return 0 as though it were an element.
           bounds_check(b, list.index, [](Bytecode& i) { i.push(2); }, g);
           list_base(b, list.index).push(2).op(ADD).op(SLOAD).store(r.index);
         };
       }},
      {"a list write checks the index too",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         ir::Value list = value(f, Op::sload(m.field("items", Ty::list(Ty::amount()))), {});
         // The caller's address serves merely as a number unknown at compile time, so the index
         // must be loaded from its value word both times.
         ir::Value index = value(f, Op::LoadCaller, {});
         effect(f, Op::ListSet, {list, index, integer(f, 7)});
         return [=](Bytecode& b, const Generated& g) {
           b.push(0).store(list.index).op(CALLER).store(index.index);
           // The stored value goes down first and stays beneath the whole bounds check, which
           // leaves the stack as it found it; SSTORE finally takes the slot from the top and 7
           // from below.
           b.push(7);
           bounds_check(b, list.index, [&](Bytecode& i) { i.load(index.index); }, g);
           list_base(b, list.index).load(index.index).op(ADD).op(SSTORE);
         };
       }},
  });
}

// A module with struct `P` of `fields` amount fields and a field `ps`, a list of them.
ir::Value struct_list(ModuleFixture& m, ir::FunctionBuilder& f, std::size_t fields) {
  ir::IrStruct record{"P", {}, span_at(3), ir::StructTypeId{0}, Ty::Struct{types::StructId{0}}};
  for (std::size_t i = 0; i < fields; ++i) record.fields.push_back({"f" + std::to_string(i), Ty::amount(), {}, false});
  m.module.structs.push_back(std::move(record));
  return value(f, Op::sload(m.field("ps", Ty::list(Ty::Struct{types::StructId{0}}))), {});
}

TEST(Lowering, StructListsAreAddressedBySlot) {
  run({
      {"appending a three-field struct writes three consecutive slots, then the length",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         ir::Value list = struct_list(m, f, 3);
         ir::Value s = value(f, Op::struct_new(ir::StructTypeId{0}), {integer(f, 1), integer(f, 2), integer(f, 3)},
                             Ty::Struct{types::StructId{0}});
         ir::Value n = value(f, Op::ListAppend, {list, s});
         return [=](Bytecode& b, const Generated& g) {
           // The set-up of the heap is copied from the generated code, since its addresses depend
           // on the number of values; the comparison proper starts after it.
           b.append(g.heap_init()).push(0).store(list.index);
           // The struct is not built in memory: its word is filled with 0, and the members are
           // pushed where the append stores them.
           b.push0().store(s.index);
           // The length is read and the element's slot computed once, under the three stores.
           list_base(b.load(list.index).op(SLOAD), list.index).op(DUP2).push(3).op(MUL).op(ADD);
           // The stack holds the length with the element's slot above it. For length 2 that slot
           // is base + 2 * 3 = base + 6, and the members 1, 2 and 3 go to base + 6, + 7 and + 8.
           // DUP2 reaches the slot beneath the value just pushed; member 0 needs no offset.
           for (std::uint32_t j = 0; j < 3; ++j) {
             b.push(j + 1).op(DUP2);
             if (j > 0) b.push(j).op(ADD);
             b.op(SSTORE);
           }
           // POP drops the element's slot and uncovers the old length, which was kept from the
           // single SLOAD; it grows by one and is written back to the list's own slot.
           b.op(POP).push(1).op(ADD).load(list.index).op(SSTORE);
           // As with a map write, the result stands for the list by holding its slot number.
           b.load(list.index).store(n.index);
         };
       }},
      {"appending a word builds no struct",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         ir::Value list = value(f, Op::sload(m.field("owners", Ty::list(Ty::address()))), {});
         ir::Value who = value(f, Op::LoadCaller, {}, Ty::address());
         // The appended word arrives wrapped in a one-operand `struct_new`, although the module
         // declares no struct. The append uses the operand directly.
         ir::Value s = value(f, Op::struct_new(ir::StructTypeId{0}), {who});
         ir::Value n = value(f, Op::ListAppend, {list, s});
         return [=](Bytecode& b, const Generated& g) {
           b.push(0).store(list.index);
           b.op(CALLER).store(who.index).push0().store(s.index);
           // An element takes one slot, so its address is base + length and the multiplication
           // seen for larger structs is absent. No heap set-up is expected either.
           list_base(b.load(list.index).op(SLOAD), list.index).op(DUP2).op(ADD);
           b.load(who.index).op(DUP2).op(SSTORE);
           b.op(POP).push(1).op(ADD).load(list.index).op(SSTORE);
           b.load(list.index).store(n.index);
         };
       }},
      {"an element of a struct list is its slot; its members are read and written there",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         ir::Value list = struct_list(m, f, 2);
         ir::Value e = value(f, Op::ListGet, {list, integer(f, 0)}, Ty::Struct{types::StructId{0}});
         ir::Value n = value(f, Op::struct_get(1), {e});
         effect(f, Op::struct_set(1), {e, integer(f, 8)});
         return [=](Bytecode& b, const Generated& g) {
           b.append(g.heap_init()).push(0).store(list.index);
           bounds_check(b, list.index, [](Bytecode& i) { i.push(0); }, g);
           // The index is scaled by the two slots of an element, 0 * 2 here, and the sum is kept
           // as the element's value without reading storage.
           list_base(b, list.index).push(0).push(2).op(MUL).op(ADD).store(e.index);
           // Member 1 lies one slot after the element's start. As `e` is a slot and not a copy,
           // the write below reaches the list itself.
           b.load(e.index).push(1).op(ADD).op(SLOAD).store(n.index);
           b.push(8).load(e.index).push(1).op(ADD).op(SSTORE);
         };
       }},
  });
}

TEST(Lowering, HashesAndEvents) {
  run({
      {"keccak of nothing hashes the empty string",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value r = value(f, Op::Keccak, {}, Ty::hash());
         // A length of 0 makes the offset irrelevant, so no memory is written before hashing.
         return [=](Bytecode& b, const Generated&) { b.push(0).push0().op(KECCAK256).store(r.index); };
       }},
      {"five hashed words go past the value words",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         std::vector<ir::Value> words;
         for (int i = 1; i <= 5; ++i) words.push_back(integer(f, i));
         ir::Value r = value(f, Op::Keccak, words, Ty::hash());
         return [=](Bytecode& b, const Generated&) {
           // Below 0x80 there is room for four words, so a fifth would overwrite the first value
           // word. The area used instead begins after the word of `r`, the last value: with index
           // 5 it starts at 0x80 + 32 * 6 = 320.
           const std::uint32_t base = 0x80 + 32 * (r.index + 1);
           // The words are laid out without gaps, so the hash covers 5 * 32 = 160 bytes.
           for (std::uint32_t k = 0; k < 5; ++k) b.push(k + 1).push(base + 32 * k).op(MSTORE);
           b.push(160).push(base).op(KECCAK256).store(r.index);
         };
       }},
      {"two indexed operands become topics of LOG3",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         // The flag at the end of a field marks it as indexed: `from` and `to` become topics,
         // while `value` travels in the log's data.
         m.module.events.push_back({"T",
                                    {{"from", Ty::address(), true}, {"to", Ty::address(), true},
                                     {"value", Ty::amount(), false}},
                                    span_at(4)});
         ir::Value from = value(f, Op::LoadCaller, {}, Ty::address());
         ir::Value to = value(f, Op::LoadThis, {}, Ty::address());
         effect(f, Op::emit(ir::Name{"T", span_at(6)}), {from, to, integer(f, 7)});
         return [=](Bytecode& b, const Generated&) {
           // The first topic is the full hash of the signature, with `amount` spelled as uint256;
           // being indexed does not change the signature.
           const Hash256 topic0 = keccak256("T(address,address,uint256)");
           b.op(CALLER).store(from.index).op(ADDRESS).store(to.index);
           // LOG3 takes offset, size and then the topics in order, so they are pushed backwards:
           // `to`, `from`, the signature hash, the size 0x20 and the offset. The data word 7 is
           // already in memory by then.
           b.push(7).push(0).op(MSTORE).load(to.index).load(from.index);
           b.push_bytes({topic0.begin(), topic0.end()}).push(0x20).push0().op(LOG3);
         };
       }},
      {"an undeclared event logs its name's selector as topic",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         effect(f, Op::emit(ir::Name{"Ping", span_at(6)}), {});
         return [=](Bytecode& b, const Generated&) {
           // Without a declaration the topic is not the whole hash: the four selector bytes come
           // first and the other 28 stay zero. With no operands the log has no data.
           std::vector<std::uint8_t> topic(32, 0);
           const Selector s = selector_of("Ping()");
           std::copy(s.begin(), s.end(), topic.begin());
           b.push_bytes(topic).push(0).push0().op(LOG1);
         };
       }},
  });
}

// Fewer than 32 bytes of answer revert; then the word is read.
Bytecode& read_whole_word(Bytecode& b, const Generated& g) {
  // GT asks whether 32 exceeds the answer's size: 31 bytes revert, 32 or 64 pass. The call wrote
  // its answer at memory 0; a shorter one would leave earlier bytes there, such as the selector,
  // to be read as part of the result. The word stays on the stack.
  return b.op(RETURNDATASIZE).push(0x20).op(GT).push_offset(g.revert()).op(JUMPI).push0().op(MLOAD);
}

// A view call of `f()` from `this` whose result has type `ty`; `check` writes what follows
// the call's own revert check.
Case call_returning(std::string name, Ty ty, std::function<void(Bytecode&, const Generated&)> check) {
  return {std::move(name), [ty, check](ModuleFixture&, ir::FunctionBuilder& f) {
            ir::Value target = value(f, Op::LoadThis, {}, Ty::address());
            // The three parts of the call are its signature, whether it is a view, which selects
            // STATICCALL over CALL, and the number of arguments.
            ir::Value r = value(f, Op::external_call({"f()", true, 0}), {target}, ty);
            return [=](Bytecode& b, const Generated& g) {
              b.op(ADDRESS).store(target.index);
              // A call to an account without code succeeds. When a result is expected, the size
              // check catches that; here nothing is read back, so the code size is tested before
              // calling.
              if (ty.is_unknown()) b.load(target.index).op(EXTCODESIZE).op(ISZERO).push_offset(g.revert()).op(JUMPI);
              // Shifting by 0xE0 = 224 bits moves the four selector bytes to the front of the
              // word, so the call data begins with them at memory 0.
              b.push_bytes(bytes_of(selector_of("f()"))).push(0xE0).op(SHL).push0().op(MSTORE);
              // Pushed in reverse: answer size and offset, input size and offset, target, and
              // finally the gas on top. Without arguments the input is just the 4 selector bytes.
              b.push(0x20).push(0).push(4).push0().load(target.index).push(0xFFFFFFFF).op(STATICCALL);
              b.op(ISZERO).push_offset(g.revert()).op(JUMPI);
              // `check` has to leave one word for the store, even for a call without a result,
              // which pushes 0.
              check(b, g);
              b.store(r.index);
            };
          }};
}

TEST(Lowering, ExternalCalls) {
  run({
      {"a view call with two arguments",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value target = value(f, Op::LoadThis, {}, Ty::address());
         ir::Value r = value(f, Op::external_call({"g(uint256,uint256)", true, 2}),
                             {target, integer(f, 1), integer(f, 2)});
         return [=](Bytecode& b, const Generated& g) {
           b.op(ADDRESS).store(target.index);
           b.push_bytes(bytes_of(selector_of("g(uint256,uint256)"))).push(0xE0).op(SHL).push0().op(MSTORE);
           // The arguments start right behind the selector, at 4 and 36. The selector's MSTORE
           // writes a full word and clears bytes 4 to 31, so it must come first or it would wipe
           // most of the first argument. The input is 4 + 2 * 32 = 68 = 0x44 bytes.
           b.push(1).push(4).op(MSTORE).push(2).push(0x24).op(MSTORE);
           b.push(0x20).push(0).push(0x44).push0().load(target.index).push(0xFFFFFFFF).op(STATICCALL);
           b.op(ISZERO).push_offset(g.revert()).op(JUMPI);
           read_whole_word(b, g).store(r.index);
         };
       }},
      {"five arguments go past the value words",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value target = value(f, Op::LoadThis, {}, Ty::address());
         std::vector<ir::Value> operands{target};
         for (int i = 1; i <= 5; ++i) operands.push_back(integer(f, i));
         const std::string sig = "g(uint256,uint256,uint256,uint256,uint256)";
         ir::Value r = value(f, Op::external_call({sig, false, 5}), operands);
         return [=](Bytecode& b, const Generated& g) {
           // Five arguments need 4 + 160 = 164 bytes, more than the 128 below the value words, so
           // the call data is built after the last value word. The answer still goes to memory 0.
           const std::uint32_t base = 0x80 + 32 * (r.index + 1);
           b.op(ADDRESS).store(target.index);
           b.push_bytes(bytes_of(selector_of(sig))).push(0xE0).op(SHL).push(base).op(MSTORE);
           for (std::uint32_t k = 0; k < 5; ++k) b.push(k + 1).push(base + 4 + 32 * k).op(MSTORE);
           // CALL takes one operand more than STATICCALL: the zero pushed between the input offset
           // and the target is the value sent along.
           b.push(0x20).push(0).push(164).push(base).push0().load(target.index).push(0xFFFFFFFF).op(CALL);
           b.op(ISZERO).push_offset(g.revert()).op(JUMPI);
           read_whole_word(b, g).store(r.index);
         };
       }},
      // The result is checked like call data.
      call_returning("a bool above 1 reverts", Ty::boolean(),
                     [](Bytecode& b, const Generated& g) {
                       // The word is compared as a number: 2 > 1 reverts, while 0 and 1 pass. DUP2
                       // copies it from under the constant, so the original remains as the result.
                       read_whole_word(b, g).push(1).op(DUP2).op(GT).push_offset(g.revert()).op(JUMPI);
                     }),
      call_returning("an address with bits above bit 160 reverts", Ty::address(),
                     [](Bytecode& b, const Generated& g) {
                       // Shifting right by 0xA0 = 160 drops a valid address completely and leaves
                       // 0. Any higher bit survives, as 2^160 becomes 1, and that non-zero word is
                       // itself the jump condition.
                       read_whole_word(b, g).op(DUP1).push(0xA0).op(SHR).push_offset(g.revert()).op(JUMPI);
                     }),
      // A function without a result: the callee must have code, and the answer is not read.
      call_returning("no result", Ty::unknown(), [](Bytecode& b, const Generated&) { b.push0(); }),
  });
}

// Writes one encrypted addition for either target. The memory layout is shared; the selector, the
// call opcode and the strictness about the answer's size differ.
Case fhe_add(std::string name, Target target) {
  Case c{std::move(name), [target](ModuleFixture&, ir::FunctionBuilder& f) {
           ir::Value r = value(f, Op::FheAdd, {integer(f, 1), integer(f, 2)}, Ty::ciphertext(Ty::amount()));
           return [=](Bytecode& b, const Generated& g) {
             const bool mock = target == Target::Mockchain;
             const Selector s = mock ? precompile_selector("FheAdd") : Selector{0xd1, 0xde, 0x59, 0x2a};
             // Unlike in external calls the selector is not shifted: MSTORE at 0x20 right-aligns
             // its four bytes at 0x3C to 0x3F, directly before the arguments at 0x40 and 0x60.
             // Word 0, which receives the answer, is cleared first.
             b.push0().push0().op(MSTORE).push_bytes(bytes_of(s)).push(0x20).op(MSTORE);
             b.push(1).push(0x40).op(MSTORE).push(2).push(0x60).op(MSTORE);
             // The input therefore starts at 0x3C and is 4 + 2 * 32 = 0x44 bytes long.
             b.push(0x20).push0().push(0x44).push(0x3C);
             if (!mock) b.push0();
             b.push_bytes(bytes_of(*PrecompileAddresses::mock_chain().of(ir::Opcode::FheAdd))).push(0xFFFFFFFF);
             b.op(mock ? STATICCALL : CALL).op(ISZERO).push_offset(g.revert()).op(JUMPI);
             b.op(RETURNDATASIZE).push(0x20);
             // An answer of 64 bytes shows the difference: 64 == 32 fails and reverts on the mock
             // chain, while 32 > 64 is 0 and passes on Sepolia.
             mock ? b.op(EQ).op(ISZERO) : b.op(GT);
             b.push_offset(g.revert()).op(JUMPI).push0().op(MLOAD).store(r.index);
           };
         }};
  c.config.target = target;
  return c;
}

TEST(Lowering, PrecompileCalls) {
  run({
      fhe_add("mock chain: static call, exactly one word back", Target::Mockchain),
      fhe_add("sepolia: helper selector, call with value 0, at least one word back", Target::Sepolia),
      {"a three-operand proof check builds its arguments past the value words",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value r = value(f, Op::ZkVerify, {integer(f, 1), integer(f, 2), integer(f, 3)}, Ty::boolean());
         return [=](Bytecode& b, const Generated& g) {
           // With the layout used for two operands, the third argument would land at 0x80, on the
           // first value word, so the input moves past the last one.
           const std::uint32_t base = 0x80 + 32 * (r.index + 1);
           b.push0().push0().op(MSTORE).push_bytes(bytes_of(precompile_selector("ZkVerify"))).push(base).op(MSTORE);
           for (std::uint32_t k = 0; k < 3; ++k) b.push(k + 1).push(base + 0x20 + 32 * k).op(MSTORE);
           // The selector sits in the last four bytes of the word at `base`, so the input begins
           // at base + 0x1C = base + 28 and covers 4 + 3 * 32 = 100 bytes.
           b.push(0x20).push0().push(100).push(base + 0x1C);
           b.push_bytes(bytes_of(*PrecompileAddresses::mock_chain().of(ir::Opcode::ZkVerify))).push(0xFFFFFFFF).op(STATICCALL);
           b.op(ISZERO).push_offset(g.revert()).op(JUMPI).op(RETURNDATASIZE).push(0x20).op(EQ).op(ISZERO);
           b.push_offset(g.revert()).op(JUMPI).push0().op(MLOAD).store(r.index);
         };
       }},
      {"a native transfer",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value to = value(f, Op::LoadCaller, {}, Ty::address());
         effect(f, Op::Transfer, {integer(f, 5), to});
         return [=](Bytecode& b, const Generated& g) {
           // The four zeros are the empty answer and input areas; above them come the amount 5,
           // the recipient and the gas. A failed transfer yields 0 and reverts the whole call
           // instead of being ignored.
           b.op(CALLER).store(to.index).push0().push0().push0().push0().push(5).load(to.index).push(0xFFFFFFFF);
           b.op(CALL).op(ISZERO).push_offset(g.revert()).op(JUMPI);
         };
       }},
  });
}

// A refused operation must leave both a diagnostic and code that reverts, so that no wrong result
// could come from running it.
TEST(Lowering, WhatCannotKeepItsMeaningIsRefused) {
  struct Refusal {
    Op op;
    std::size_t operands;
  };
  // The operands are plain integers, and the refusal can depend on that: `ListSlice` over bytes is
  // accepted in a later test. No struct is declared here, so id 0 in `struct_new` refers to
  // nothing.
  const Refusal refused[] = {
      {Op::ListFirst, 1},   {Op::ListLast, 1},   {Op::ListArgMax, 1},    {Op::ListArgMin, 1},
      {Op::ListSlice, 3},   {Op::ZkProofPayload, 1}, {Op::TextConcat, 2}, {Op::BytesConcat, 2},
      {Op::ListConcat, 2},  {Op::Blake2, 1},     {Op::Hmac, 2},          {Op::AbiEncode, 1},
      {Op::ShamirReconstruct, 1}, {Op::PqPop, 1}, {Op::MapHas, 2},        {Op::TextLength, 1},
      {Op::struct_new(ir::StructTypeId{0}), 1},  {Op::struct_get(0), 1},
  };
  for (const Refusal& r : refused) {
    SCOPED_TRACE(r.op.debug());
    ModuleFixture m;
    auto f = m.function("f");
    std::vector<ir::Value> operands;
    for (std::size_t i = 0; i < r.operands; ++i) operands.push_back(integer(f, i));
    value(f, r.op, operands);
    m.add(std::move(f));
    Generated g = generate(m.module);
    EXPECT_EQ(g.codes(), std::vector<std::uint32_t>{516});
    // The body is a bare jump to the revert stub, followed by the block's STOP. It has no value or
    // call data checks, so `body()` returns it whole.
    EXPECT_EQ(g.body(), Bytecode().push_offset(g.revert()).op(JUMP).stop().bytes());
    // The message names what the user wrote, never the IR opcode.
    ASSERT_EQ(g.diagnostics.size(), 1u);
    EXPECT_EQ(g.diagnostics[0].message.find(r.op.stable_name()), std::string::npos) << g.diagnostics[0].message;
  }
  ModuleFixture m;
  auto f = m.function("f");
  value(f, Op::PqPop, {integer(f, 0)});
  m.add(std::move(f));
  // A prefix is compared, which leaves the rest of the message free to change.
  EXPECT_TRUE(generate(m.module).diagnostics[0].message.starts_with("a priority queue has no EVM lowering"));
}

// Looks at the diagnostic codes alone, not at the bytes. Rows with an empty list are the
// counterpart of the refusals: texts and byte strings in places where they must be accepted.
TEST(Lowering, RefusalsWithTheirOwnCodes) {
  struct Row {
    std::string name;
    std::function<void(ModuleFixture&, ir::FunctionBuilder&)> build;
    std::vector<std::uint32_t> codes;
  };
  const Row rows[] = {
      {"password check",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value pw = f.add_param("pw", Ty::text(), span_at(1));
         // Comparing two texts is accepted, whereas a later row compares a text with a word and
         // gets 524.
         value(f, Op::Eq, {pw, constant(f, ir::IrConstant::Text{"s3cret"}, Ty::text())}, Ty::boolean());
       },
       {}},
      {"allow-list keyed by name",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         ir::Value name = f.add_param("name", Ty::text(), span_at(1));
         ir::Value map = value(f, Op::sload(m.field("allowed", Ty::map(Ty::text(), Ty::boolean()))), {});
         value(f, Op::MapGet, {map, name}, Ty::boolean());
       },
       {}},
      {"hash of a signature",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         value(f, Op::Keccak, {f.add_param("sig", Ty::bytes(), span_at(1))}, Ty::hash());
       },
       {}},
      {"an event carrying a text",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         effect(f, Op::emit(ir::Name{"Named", span_at(6)}), {f.add_param("name", Ty::text(), span_at(1))});
       },
       {}},
      {"a signature handed to a built-in verifier",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::Value signature = f.add_param("sig", Ty::bytes(), span_at(1));
         value(f, Op::PqVerifyDilithium, {signature, integer(f, 1), integer(f, 2)}, Ty::boolean());
       },
       {}},
      {"a word stored into a text field",
       [](ModuleFixture& m, ir::FunctionBuilder& f) {
         // The field holds a text and the parameter a plain number, so the types of destination
         // and value disagree.
         effect(f, Op::sstore(m.field("label", Ty::text())), {f.add_param("n", Ty::amount(), span_at(1))});
       },
       {524}},
      {"a text compared with a word",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         value(f, Op::Eq, {f.add_param("t", Ty::text(), span_at(1)), integer(f, 1)}, Ty::boolean());
       },
       {524}},
      {"a slice of a text, which could cut a character in two",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         value(f, Op::ListSlice, {f.add_param("t", Ty::text(), span_at(1)), integer(f, 0), integer(f, 1)}, Ty::text());
       },
       {524}},
      {"a slice of bytes is fine",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         // The same operation as in the row before, with the same bounds; the operand and result
         // types alone decide between 524 and acceptance.
         value(f, Op::ListSlice, {f.add_param("b", Ty::bytes(), span_at(1)), integer(f, 0), integer(f, 1)}, Ty::bytes());
       },
       {}},
      {"a byte string converted to a word",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         value(f, Op::Coerce, {f.add_param("sig", Ty::bytes(), span_at(1))}, Ty::amount());
       },
       {524}},
      {"a hex constant is fine",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         value(f, Op::Keccak, {constant(f, ir::IrConstant::Hex{{1, 2}}, Ty::bytes())}, Ty::hash());
       },
       {}},
      {"a transfer from another account",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         // The two-operand form, amount and recipient, lowers to a CALL from the contract itself;
         // the third operand is what makes this one refused.
         effect(f, Op::Transfer, {integer(f, 1), integer(f, 2), integer(f, 3)});
       },
       {523}},
      {"a built-in predicate",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         value(f, Op::builtin_predicate_call(BuiltinPredicate{}), {}, Ty::boolean());
       },
       {518}},
      {"an encrypted branch",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         ir::BlockId then_block = f.create_block(span_at(2));
         ir::BlockId else_block = f.create_block(span_at(3));
         ir::BlockId merge = f.create_block(span_at(4));
         f.set_terminator(ir::Terminator::FheBranch{integer(f, 1), then_block, else_block, merge, {}, {}});
         // The three target blocks get plain returns, which leaves the encrypted condition as the
         // sole subject of the row.
         for (ir::BlockId b : {then_block, else_block, merge}) {
           f.switch_to(b);
           f.set_terminator(ir::Terminator::Return{});
         }
       },
       {528}},
      {"an over-long hex constant",
       [](ModuleFixture&, ir::FunctionBuilder& f) {
         // A word holds 32 bytes, so 33 is the shortest constant that does not fit.
         value(f, Op::Coerce, {constant(f, ir::IrConstant::Hex{std::vector<std::uint8_t>(33, 1)}, Ty::hash())});
       },
       {525}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ModuleFixture m;
    auto f = m.function("f");
    row.build(m, f);
    m.add(std::move(f));
    EXPECT_EQ(generate(m.module).codes(), row.codes);
  }
}

// A plaintext operation with an encrypted operand would compute with the ciphertext handle:
// refused, whichever operand it is, while the encrypted operation over the same values lowers.
TEST(Lowering, PlaintextOperationsOnCiphertextsAreRefused) {
  const Op refused[] = {Op::Add, Op::AddChecked, Op::Sub,       Op::SubChecked, Op::Mul,    Op::MulChecked,
                        Op::Div, Op::Mod,        Op::Lt,        Op::Gt,         Op::Le,     Op::Ge,
                        Op::Eq,  Op::Ne,         Op::LogicalAnd, Op::LogicalOr, Op::BitXor, Op::ShiftLeft};
  for (const Op& op : refused) {
    // Both positions are tried because a check of the first operand alone would let `3 + secret`
    // through; with 18 operations this makes 36 modules.
    for (bool encrypted_first : {true, false}) {
      SCOPED_TRACE(std::string(op.debug()) + (encrypted_first ? " (first operand)" : " (second operand)"));
      ModuleFixture m;
      auto f = m.function("f");
      // The ciphertext type, not the number, marks this constant as encrypted; the plain 3 beside
      // it differs in type alone.
      ir::Value secret = constant(f, ir::IrConstant::integer(7), Ty::ciphertext(Ty::amount()));
      ir::Value plain = integer(f, 3);
      value(f, op, encrypted_first ? std::vector{secret, plain} : std::vector{plain, secret});
      m.add(std::move(f));
      Generated g = generate(m.module);
      EXPECT_EQ(g.codes(), std::vector<std::uint32_t>{529});
      EXPECT_EQ(g.body(), Bytecode().push_offset(g.revert()).op(JUMP).stop().bytes());
      // Stops this test when the count is wrong, so that the element access below cannot run on an
      // empty list.
      ASSERT_EQ(g.diagnostics.size(), 1u);
      EXPECT_EQ(g.diagnostics[0].message,
                "`" + std::string(op.stable_name()) +
                    "` over an encrypted value has no EVM lowering: the operand is a ciphertext handle, so the "
                    "plaintext operation would compute with the handle's number, not the value it encrypts");
    }
  }
  // Operations with one operand take another shape and are covered apart, here with a parameter in
  // place of a constant.
  for (const Op& op : {Op(Op::LogicalNot), Op(Op::SignedNeg), Op(Op::BitNot)}) {
    SCOPED_TRACE(op.debug());
    ModuleFixture m;
    auto f = m.function("f");
    value(f, op, {f.add_param("secret", Ty::ciphertext(Ty::boolean()), span_at(1))});
    m.add(std::move(f));
    EXPECT_EQ(generate(m.module).codes(), std::vector<std::uint32_t>{529});
  }
  ModuleFixture m;
  auto f = m.function("f");
  ir::Value secret = f.add_param("secret", Ty::ciphertext(Ty::amount()), span_at(1));
  // The accepted counterpart: the same kind of operand under an encrypted operation reports
  // nothing, which shows that the refusal concerns the operation and not ciphertexts as such.
  value(f, Op::FheAdd, {secret, secret}, Ty::ciphertext(Ty::amount()));
  m.add(std::move(f));
  EXPECT_EQ(generate(m.module).codes(), std::vector<std::uint32_t>{});
}

// Encrypted addition lowers for Sepolia, but support is decided per opcode: `FheBootstrap` has no
// helper method to call there and is reported as 520.
TEST(Lowering, SepoliaReportsOpcodesWithoutHelperMethod) {
  ModuleFixture m;
  auto f = m.function("f");
  value(f, Op::FheBootstrap, {integer(f, 1)});
  m.add(std::move(f));
  EvmConfig config;
  config.target = Target::Sepolia;
  Generated g = generate(m.module, config);
  EXPECT_EQ(g.codes(), std::vector<std::uint32_t>{520});
}

}  // namespace
}  // namespace zerlinth::evm
