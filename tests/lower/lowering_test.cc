/*
 * Lowers small programs and checks either the diagnostics that come out or the shape of the
 * resulting IR. Most tests wrap a few declarations with in_module(), run them through
 * lower_source() and then compare one diagnostic, a list of opcodes, or the types and blocks of a
 * function. The diagnostic tables go through run_diag_cases() and the straight-line opcode tables
 * through expect_entry_block(), which also demands a program without errors. Two tests skip the
 * front end and hand trees built in place to lower_metadata_value() and lower_principal().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ir/print.h"
#include "lower/builder.h"  // lower_metadata_value and lower_principal are tested on their own
#include "lower_source.h"
#include "support/annotated.h"

namespace zerlinth::lower {
namespace {

using namespace ir;

using testing::describe;
using testing::lower_source;
using testing::Lowered;
using zerlinth::diag::Severity;
using zerlinth::diag::Span;
using zerlinth::testing::Annotated;

// `{}` is replaced by the case's declarations.
std::string in_module(std::string_view decls) {
  // The map `m` and the list `xs` are there for cases to use without declaring them. They come
  // before the case's own text, so a field declared by a case is last in the module's field list.
  return "module M {\n  field m: map<address, amount>\n  field xs: [amount]\n" + std::string(decls) + "\n}\n";
}

constexpr const char* kExternalHelp =
    "a call to another contract carries word types (amount, time, duration, hash, address, bool), texts, byte "
    "strings, and structs and lists of them; maps, encrypted values, choices, priority queues and shares cannot be "
    "passed: declare the external function without them";

// One program and the single diagnostic its lowering must give.
struct DiagCase {
  std::string_view name;
  std::string source;  // a marked range is the diagnostic's span; none means the empty span at 0
  std::uint32_t code;
  Severity severity;
  std::string message;
  // Left out, it means that the diagnostic must carry no help text, not that the help goes
  // unchecked.
  std::optional<std::string> help = std::nullopt;
};

// Front-end errors are not looked at, so a case may use a program the front end also complains
// about; only the lowering's own diagnostics are compared. A failed ASSERT leaves this function
// and skips the remaining cases of the table, but the calling test goes on after the call.
void run_diag_cases(const std::vector<DiagCase>& cases) {
  for (const DiagCase& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(c.source);
    Lowered lowered = lower_source(src.text());
    ASSERT_TRUE(lowered.module.has_value()) << describe(lowered.upstream);
    // Exactly one, so a case also fails when the same mistake is reported a second time further
    // on.
    ASSERT_EQ(lowered.diagnostics.size(), 1u) << describe(lowered.diagnostics);
    const auto& d = lowered.diagnostics.front();
    EXPECT_EQ(d.code.value, c.code);
    EXPECT_EQ(d.severity, c.severity);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.help, c.help);
    // The range is asked for only when the source has a marker.
    const Span expected_span = src.range_count() ? src.range() : Span{{0}, 0, 0};
    EXPECT_EQ(d.span, expected_span);
  }
}

// A std::string, so that the rows can append it to a literal with `+`; two literals could not be
// added.
const std::string kFailClosed =
    " cannot be enforced at runtime; the action would revert on every call (QPX-ZLN-011 fail-closed)";
const std::string kMapInstead =
    "keep the allowed addresses in a map (e.g. `members: map<address, bool>`) and write `given members[caller]`";

// An action that would revert on every call is refused, at the guard.
TEST(LoweringDiagnostics, UnenforceableOnlyGuardsAreRefusedAtTheGuard) {
  // `owner` and `admin` fail for want of a field, while `parties` is refused even with one,
  // because a collection cannot be compared with the caller here. `limit` exists but is an amount,
  // so it counts as unresolved. In the last row the principal is a reveal target rather than a
  // guard, and the span covers the whole reveal.
  run_diag_cases({
      {"owner without field", in_module("action a() [[only owner]] { }"), 421, Severity::Error,
       "`only owner` (no `field owner` declared)" + kFailClosed,
       "declare `owner: address = deployer`, or write `only deployer`"},
      {"admin without field", in_module("action a() [[only admin]] { }"), 421, Severity::Error,
       "`only admin` (no `field admin` declared)" + kFailClosed,
       "declare `admin: address = deployer`, or write `only deployer`"},
      {"parties even with a field", in_module("field parties: [address]\naction a() [[only parties]] { }"), 421,
       Severity::Error, "`only parties` (collection-typed principal not yet codegenned)" + kFailClosed, kMapInstead},
      {"guardians", in_module("action a() [[only guardians]] { }"), 421, Severity::Error,
       "`only guardians` (collection-typed principal not yet codegenned)" + kFailClosed, kMapInstead},
      {"holders", in_module("action a() [[only holders]] { }"), 421, Severity::Error,
       "`only holders` (collection-typed principal not yet codegenned)" + kFailClosed, kMapInstead},
      {"a name that is no address", in_module("field limit: amount\naction a() [[only limit]] { }"), 421,
       Severity::Error, "`only` with unresolved principal" + kFailClosed,
       "name an address field or parameter, or write `only deployer` or `only (expression)`"},
      {"reveal target parties at the reveal", in_module("[[reveal r() returns amount to parties { 1 }]]"), 421,
       Severity::Error, "`only parties` (collection-typed principal not yet codegenned)" + kFailClosed, kMapInstead},
  });
}

// `only treasurer` and `only (treasurer)` compare the caller with the field's address.
TEST(LoweringDiagnostics, OnlyOnAnAddressFieldComparesTheCaller) {
  // Both spellings must give the same instructions: the parentheses turn the name into an
  // expression, which must not change the check.
  for (std::string_view guard : {"only treasurer", "only (treasurer)"}) {
    SCOPED_TRACE(guard);
    Lowered lowered =
        lower_source(in_module("treasurer: address = deployer\naction a() " + std::string(guard) + " { }"));
    ASSERT_TRUE(lowered.module.has_value()) << describe(lowered.upstream);
    EXPECT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
    std::vector<Opcode::Kind> kinds;
    for (const Instr& instr : lowered.module->functions.at(0).blocks.at(0).instrs) kinds.push_back(instr.opcode.kind());
    // The exact order is fixed: load the field, load the caller, compare, assert. The action's
    // body is empty, so the guard is the whole entry block.
    EXPECT_EQ(kinds, (std::vector<Opcode::Kind>{Opcode::SLoad, Opcode::LoadCaller, Opcode::Eq, Opcode::Assert}));
  }
}

// The refusals and the warning that keep the generated code from meaning something else.
TEST(LoweringDiagnostics, WhatWouldChangeTheMeaningIsRefused) {
  // Shared by the three rows with code 436, whose messages differ in the reason while the way out
  // is the same.
  const std::string help_initial =
      "initialise it with constants, `deployer`, `now` and earlier fields, or set it in an action";
  // The unreachable statement is the one Warning; the other rows are errors. Spans are as narrow
  // as the cause: `-5` alone for a negative constant, but the whole `try_action` when a text local
  // would have to come back from its body. For `1 - 2` the subtraction is worked out during
  // lowering, so the message can name the reason. In the external calls, a list is reported by its
  // element (`encrypted value`), while a struct that holds a map is reported by its own name
  // (`Pool`).
  run_diag_cases({
      {"a statement after revert_with",
       in_module("error E()\naction a() { revert_with E()\n  [[m[caller] = 1]] }"), 433, Severity::Warning,
       "unreachable code", "nothing after `return` or `revert_with` runs; remove it or move it before them"},
      {"a standard-library call without a lowering",
       in_module("view v(b: bytes) returns hash { [[Crypto.blake2b(b)]] }"), 424, Severity::Error,
       "`Crypto.blake2b` has no lowering yet and cannot be compiled: the generated code could only compute something "
       "else than it says",
       "hash with `keccak(...)`, the EVM's own hash"},
      {"decode, which names no type", in_module("view v(b: bytes) returns amount { [[decode(b)]] }"), 424,
       Severity::Error,
       "`decode` has no lowering yet and cannot be compiled: the generated code could only compute something else "
       "than it says",
       "`decode` names no type to decode to: pass the values themselves as parameters instead of their encoding"},
      {"a test helper outside a test", in_module("action a() { [[Testing.advance_time(1 days)]] }"), 443,
       Severity::Error, "`Testing.advance_time` is available in test constructs only",
       "call it from a `test` construct, or remove it from the contract"},
      {"owner without its field", in_module("view v() returns address { [[owner]] }"), 434, Severity::Error,
       "`owner` has no value here: declare `owner: address = deployer`"},
      {"a namespace as a value", in_module("action a() { let x = [[msg]] }"), 434, Severity::Error,
       "`msg` has no value here",
       "read one of its fields: `msg.sender`, `msg.value`, `block.number`, `block.timestamp`"},
      {"closes_at", "ballot B {\n  action a() when now < [[closes_at]] { }\n}\n", 435, Severity::Error,
       "`closes_at` has no value yet: nothing in the program sets it",
       "declare a field of your own and compare with it (e.g. `closes_at_time: time = now + 7 days`, then `when now "
       "< closes_at_time`)"},
      {"a text initialiser that is not a literal", in_module("name: text = [[\"va\" ++ \"ult\"]]"), 436,
       Severity::Error,
       "the initial value of `name` cannot be set at deployment: only constants, `deployer`, `now` and fields "
       "declared before it can be computed at deployment",
       help_initial},
      {"an initialiser that reads a list's length", in_module("first: amount = [[xs.len]]"), 436,
       Severity::Error,
       "the initial value of `first` cannot be set at deployment: only constants, `deployer`, `now` and fields "
       "declared before it can be computed at deployment",
       help_initial},
      {"an initialiser below zero", in_module("low: amount = [[1 - 2]]"), 436, Severity::Error,
       "the initial value of `low` cannot be set at deployment: the subtraction goes below zero, so the deployment "
       "would revert",
       help_initial},
      {"a catch binding read", in_module("action a() { try_action { m[caller] = 1 } catch e { let t = [[e]] } }"), 437,
       Severity::Error, "the `catch` binding `e` has no value yet: why the body failed is not kept",
       "write `catch _`, and keep what the handler needs in a local set before the `try_action`"},
      {"a text local assigned in a try body",
       in_module("action a(t: text) { let s = t\n[[try_action { s = \"x\" } catch _ { }]] }"), 437, Severity::Error,
       "`try_action` cannot give `s` back from its body yet: only word-sized locals (amounts, times, addresses, bools, "
       "hashes, choices) come back",
       "assign the text, byte string, struct or list after the `try_action`, or keep it in a field the body writes"},
      {"msg.data in a try body", in_module("action a() { try_action { let d = [[msg.data]] } catch _ { } }"), 437,
       Severity::Error,
       "`try_action` cannot pass `msg.data` into its body: the body runs in a call of the contract to itself, which "
       "cannot carry it",
       "compute the value inside the body, or keep it in a field the body reads"},
      {"a negative constant", in_module("action a(x: amount) { m[caller] = x + [[-5]] }"), 438, Severity::Error,
       "negative constant: amounts, times and durations have no negative values",
       "write the subtraction where the value is used (e.g. `a - 5` instead of `a + -5`)"},
      {"an external map result",
       "external contract Named {\n  function labels() view returns map<address, amount>\n}\n" +
           in_module("action a(t: address) { let l = [[Named.at(t).labels()]] }"),
       530, Severity::Error, "`Named.labels` cannot be called: its `map` cannot be passed to or from another contract yet",
       kExternalHelp},
      {"an external list of encrypted amounts",
       "external contract Named {\n  function labels() view returns [encrypted amount]\n}\n" +
           in_module("action a(t: address) { let l = [[Named.at(t).labels()]] }"),
       530, Severity::Error,
       "`Named.labels` cannot be called: its `encrypted value` cannot be passed to or from another contract yet",
       kExternalHelp},
      {"an external struct holding a map",
       "external contract Named {\n  function pool(Pool p)\n}\n" +
           in_module("struct Pool {\n    owner: address\n    stakes: map<address, amount>\n  }\n"
                     "  action a(t: address) { [[Named.at(t).pool(xs)]] }"),
       530, Severity::Error, "`Named.pool` cannot be called: its `Pool` cannot be passed to or from another contract yet",
       kExternalHelp},
  });
}

// The refusal in the diagnostics is not the only barrier: the IR for the refused action also
// reverts on each call, because its guard becomes an assertion of the constant false.
TEST(LoweringDiagnostics, FailClosedFunctionAssertsFalse) {
  Lowered lowered = lower_source(in_module("action a() only owner { }"));
  ASSERT_TRUE(lowered.module.has_value());
  // These references point into the module held by `lowered`, which is assigned again further
  // down, so they must not be used after that.
  const IrFunction& function = lowered.module->functions.at(0);
  const auto& instrs = function.blocks.at(0).instrs;
  ASSERT_EQ(instrs.size(), 1u);
  EXPECT_EQ(instrs[0].opcode.kind(), Opcode::Assert);
  // The operand is traced back to its definition, because a constant is recorded among the
  // function's values and not as an instruction; hence the single Assert above.
  const auto* constant = function.info_of(instrs[0].operands.at(0))->get_if<ValueInfo::Const>();
  // Checked before the dereference: null would mean that the operand is not a constant at all.
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(*constant->constant, IrConstant::boolean(false));
  // The same principal as a reveal target falls back to the deployer, which can be checked.
  lowered = lower_source(in_module("reveal r() returns amount to owner { 1 }"));
  ASSERT_TRUE(lowered.module.has_value());
  EXPECT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
  const auto& checks = lowered.module->functions.at(0).blocks.at(0).instrs;
  // At least four, not exactly four: the instructions of the reveal's body may follow the check.
  ASSERT_GE(checks.size(), 4u);
  EXPECT_EQ(checks[0].opcode.kind(), Opcode::LoadDeployer);
  EXPECT_EQ(checks[1].opcode.kind(), Opcode::LoadCaller);
  EXPECT_EQ(checks[2].opcode.kind(), Opcode::Eq);
  EXPECT_EQ(checks[3].opcode.kind(), Opcode::Assert);
}

// Invalid annotations are reported, and a field still takes its slot from the first valid one.
TEST(LoweringDiagnostics, SlotAnnotations) {
  const std::string invalid = "`@slot(...)` annotation is invalid: ";
  // In the first row the second `@slot(3)` is marked: repeating the same number is a duplicate
  // too. 4294967296 is 2^32, one more than a u32 can hold; the largest accepted value, 4294967295,
  // is in the table below.
  run_diag_cases({
      {"duplicate", in_module("@slot(3) [[@slot(3)]]\nx: amount"), 422, Severity::Error,
       invalid + "duplicate `@slot(...)` on the same field"},
      {"too large", in_module("[[@slot(4294967296)]]\nx: amount"), 422, Severity::Error,
       invalid + "slot index does not fit in u32"},
      {"named argument", in_module("[[@slot(at: 1)]]\nx: amount"), 422, Severity::Error,
       invalid + "argument must be an integer literal"},
      {"text argument", in_module("[[@slot(\"1\")]]\nx: amount"), 422, Severity::Error,
       invalid + "argument must be an integer literal"},
      {"two arguments", in_module("[[@slot(1, 2)]]\nx: amount"), 422, Severity::Error,
       invalid + "expected exactly one positional integer argument"},
  });

  // The slot a field ends up with, whatever was reported on the way: diagnostics are not compared
  // here.
  struct SlotCase {
    std::string_view name;
    std::string source;
    std::optional<std::uint32_t> slot;
  };
  // An annotation that does not parse to a slot does not count as the first one, so
  // `@slot(4294967296) @slot(9)` gives 9, while `@slot(3) @slot(5)` gives 3. Without an annotation
  // the slot stays empty instead of becoming 0.
  const SlotCase slots[] = {
      {"first valid wins", "@slot(3) @slot(5)\nx: amount", 3},
      {"invalid then valid", "@slot(4294967296) @slot(9)\nx: amount", 9},
      {"largest u32", "@slot(4294967295)\nx: amount", 4294967295u},
      {"none", "x: amount", std::nullopt},
  };
  for (const SlotCase& c : slots) {
    SCOPED_TRACE(c.name);
    Lowered lowered = lower_source(in_module(c.source));
    ASSERT_TRUE(lowered.module.has_value());
    // back() is the case's `x`, because in_module() declares its own two fields first.
    EXPECT_EQ(lowered.module->fields.back().slot, c.slot);
  }
}

TEST(LoweringDiagnostics, UnknownAnnotationsAreKeptAndReported) {
  // The tail is the same for all four rows. It explains why a misspelled name is worth a warning:
  // the protection it asks for would be missing without notice.
  const std::string unknown = "; security-relevant annotations like `@non_reentrant` are silently ignored when misspelled";
  // The marker leaves out the `@`, so the span covers the name alone. `Non_Reentrant` differs from
  // the known name only in case and still gets a suggestion. `cached` is near to no known name, so
  // its diagnostic has no help.
  run_diag_cases({
      {"upper case", in_module("@[[Non_Reentrant]]\naction a() { }"), 850, Severity::Warning,
       "unknown annotation `@Non_Reentrant`" + unknown, "did you mean `@non_reentrant`?"},
      {"one letter short", in_module("@[[non_reentran]]\naction a() { }"), 850, Severity::Warning,
       "unknown annotation `@non_reentran`" + unknown, "did you mean `@non_reentrant`?"},
      {"tie goes to the earlier name", in_module("@[[tost]]\naction a() { }"), 850, Severity::Warning,
       "unknown annotation `@tost`" + unknown, "did you mean `@test`?"},
      {"nothing close", in_module("@[[cached]]\naction a() { }"), 850, Severity::Warning,
       "unknown annotation `@cached`" + unknown},
  });
  // One action with an unknown annotation and two known ones, to see that they are kept in source
  // order.
  Lowered lowered = lower_source(in_module("@Non_Reentrant\n@batch_up_to(limit: 4)\n@prove_offchain\naction a() { }"));
  ASSERT_TRUE(lowered.module.has_value());
  const auto& annotations = lowered.module->functions.at(0).annotations;
  ASSERT_EQ(annotations.size(), 3u);
  // The unknown name is kept as written, with its capitals, and is not replaced by the suggested
  // one.
  EXPECT_EQ(annotations[0], IrAnnotation(IrAnnotation::Named{"Non_Reentrant"}));
  EXPECT_EQ(annotations[1], IrAnnotation(IrAnnotation::BatchUpTo{0}));
  EXPECT_EQ(annotations[2].variant_number(), 4u);
}

TEST(LoweringDiagnostics, ExpressionsWithoutLowering) {
  // Begins with a space because the rows put the expression in front, as in "`m.length`" plus this
  // text.
  const std::string map_intro = " cannot be compiled: a map does not record how many entries it has or which keys it holds";
  const std::string map_intro_help =
      "keep a count in a field of its own, updated with each write (e.g. `count: amount`), and the keys in a list if "
      "you need to walk them (e.g. `keys: [address]`)";
  // `m.length` and `m.keys` share a code and a help text, while `m.argmin` has its own, since a
  // list would support it. The `in` row fails because of the element type: `ps` is a list of
  // structs, and only words or texts can be compared as elements. The lambda and the disclosure
  // rows expect no help.
  run_diag_cases({
      {"map length", in_module("action a() { let v = [[m.length]] }"), 425, Severity::Error, "`m.length`" + map_intro,
       map_intro_help},
      {"map keys", in_module("action a() { let v = [[m.keys]] }"), 425, Severity::Error, "`m.keys`" + map_intro,
       map_intro_help},
      {"map argmin", in_module("action a() { let v = [[m.argmin]] }"), 427, Severity::Error,
       "`m.argmin` cannot be compiled: a map does not record its keys, so it cannot be searched",
       "keep the leading key in a field of its own, updated with each write (e.g. `leader: address`); `.argmin` "
       "works on lists"},
      {"membership in a list of structs",
       in_module("struct P { a: amount }\nfield ps: [P]\naction a(p: P) given [[p in ps]] { }"), 426,
       Severity::Error,
       "`in` cannot be compiled here: only a list of words or texts can be searched for an equal element",
       "compare the members you look for one by one (`x.id == a.id || ...`), or keep the members in a map "
       "(`members: map<address, bool>`) and test `members[x]`"},
      {"lambda", in_module("action a() { let f = [[x => x]] }"), 404, Severity::Error, "lambda in unsupported context"},
      {"selective disclosure",
       in_module("[[selective_disclosure age(limit: amount) using range_proof { limit > 18 }]]"), 416,
       Severity::Error, "selective_disclosure lowering is deferred to V0.2"},
  });
}

// Failed expressions still give a value, 0 of the expression's type, and lower nothing else.
TEST(LoweringDiagnostics, FailedExpressionsYieldZeroWithoutTheirArguments) {
  struct Case {
    std::string_view name;
    std::string statement;
  };
  // An action gives no value, so using its call as an expression fails. The argument `caller`
  // would normally need a LoadCaller instruction, which makes it visible whether arguments were
  // lowered.
  const Case cases[] = {
      {"call of an action", "let v = double(caller)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lowered lowered = lower_source(in_module("action double(x: address) { }\naction a() { " + c.statement + "\nreturn v }"));
    ASSERT_TRUE(lowered.module.has_value());
    // Index 1, because `double` is declared first and takes index 0.
    const IrFunction& action = lowered.module->functions.at(1);
    EXPECT_EQ(action.name.name, "a");
    // No LoadCaller and no call: nothing of the failed expression reaches the block.
    EXPECT_TRUE(action.blocks.at(0).instrs.empty());
    // Just one value in the whole function. A lowered argument would have added a second.
    ASSERT_EQ(action.values.size(), 1u);
    EXPECT_EQ(action.values[0].second, ValueInfo(ValueInfo::Const{IrConstant::integer(0)}));
    // The `let` binds `v` to the zero and the `return` uses it, so later statements still find a
    // value to work with after the failure.
    EXPECT_EQ(action.blocks.at(0).terminator, Terminator(Terminator::Return{action.values[0].first}));
  }
}

// A local struct or list is a value, so writing into it is an error at the target (the write
// would be dropped); every place in storage lowers.
TEST(LoweringDiagnostics, StoragePlacesAndLocalValuesLower) {
  // Shared by both programs below, so that writes to local values and writes to storage are tried
  // on the same types.
  const std::string decls = R"(  struct Point { x: amount, y: amount }
  struct Entry { key: hash, n: amount }
  field spot: Point
  field entries: map<address, Entry>
  field orders: [Entry]
  field nested: map<address, map<amount, amount>>
  field firsts: [amount]
)";
  // A write into a local struct or list gives the local a new value, which later uses read.
  const std::string locals = "module M {\n" + decls +
                             "  action b(p: Point) {\n    let ys = [1, 2]\n    ys[0] = 5\n    p.y += 1\n"
                             "    spot = p\n    firsts = ys\n  }\n}\n";
  // The action writes to one element of a local list and one member of a struct parameter, then
  // stores both values. The stores are what makes a lost write visible.
  Lowered written = lower_source(locals);
  ASSERT_TRUE(written.module.has_value());
  EXPECT_TRUE(testing::error_free(written.upstream)) << describe(written.upstream);
  EXPECT_TRUE(written.diagnostics.empty()) << describe(written.diagnostics);
  // `copies` collects the results of the copying writes, `used` the operands of every instruction
  // in the function.
  std::vector<Value> copies;
  std::vector<Value> used;
  for (const IrBlock& block : written.module->functions.at(0).blocks) {
    for (const Instr& instr : block.instrs) {
      const Opcode::Kind kind = instr.opcode.kind();
      if ((kind == Opcode::StructSet || kind == Opcode::ListSet) && instr.result) copies.push_back(*instr.result);
      used.insert(used.end(), instr.operands.begin(), instr.operands.end());
    }
  }
  // One ListSet from `ys[0] = 5` and one StructSet from `p.y += 1`.
  ASSERT_EQ(copies.size(), 2u);
  // Each changed copy must be read by some instruction. If the local still stood for its old
  // value, `spot = p` and `firsts = ys` would store that one, and the copy would have no reader.
  for (Value copy : copies) EXPECT_NE(std::find(used.begin(), used.end(), copy), used.end());

  // Every place in storage has a store and a load: members of struct fields, of map entries
  // and of list elements, entries of maps of maps, whole elements.
  const std::string supported = "module M {\n" + decls +
                                "  action a(v: amount, k: hash) {\n    orders[0].n = v\n    orders[1].n += v\n    "
                                "spot.y = v\n    spot.x += v\n    entries[caller].key = k\n    "
                                "nested[caller][1] = 2\n    orders[2] = orders[0]\n  }\n"
                                "  view gy returns amount { spot.y }\n"
                                "  view gk(a: address) returns hash { (entries[a]).key }\n}\n";
  // Here only acceptance is tested: no front-end errors and no diagnostics from the lowering. The
  // instructions themselves are not looked at.
  Lowered lowered = lower_source(supported);
  EXPECT_TRUE(testing::error_free(lowered.upstream)) << describe(lowered.upstream);
  EXPECT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
}

// Statements with no instructions are errors at their span: compiled to nothing, `delete
// balances[who]` would leave the balance stored.
TEST(LoweringDiagnostics, FormsWithoutInstructionsAreRefused) {
  // Both rows mark the whole statement and share code 432, but the first names a step-by-step
  // replacement, while the second has to ask what was meant.
  run_diag_cases({
      {"delete of a whole map", in_module("action a() { [[delete m]] }"), 432, Severity::Error,
       "a `delete` of a whole map is not supported; a map does not record its keys, so its entries would stay stored",
       "delete its entries one by one (e.g. `delete balances[who]`)"},
      {"discard, which has no meaning", in_module("action a() { [[discard xs]] }"), 432, Severity::Error,
       "`discard` has no meaning in this release: nothing says what it would do to the value, so it is not compiled",
       "to clear the value, assign zero to it (e.g. `pending[who] = 0`); to keep it, remove the statement"},
  });
}

// Lowers `source`, which must compile cleanly, and checks the opcodes of its first
// function's entry block (the instructions after the parameters).
void expect_entry_block(const std::string& source, const std::vector<Opcode::Kind>& expected) {
  // Only block 0 of function 0 is compared, so the source needs its code under test in the first
  // function and before any branch; what lands in later blocks would go unnoticed.
  Lowered lowered = lower_source(source);
  ASSERT_TRUE(lowered.module.has_value()) << describe(lowered.upstream);
  // Front-end warnings are allowed here, errors are not. The lowering itself must not even warn.
  EXPECT_TRUE(testing::error_free(lowered.upstream)) << describe(lowered.upstream);
  EXPECT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
  std::vector<Opcode::Kind> kinds;
  for (const Instr& instr : lowered.module->functions.at(0).blocks.at(0).instrs) kinds.push_back(instr.opcode.kind());
  // Compares the full list, so an extra load or a changed order fails as well as a wrong opcode.
  EXPECT_EQ(kinds, expected);
}

// A compound assignment over ciphertexts takes the encrypted operation, as `a + b` does: the
// plaintext one would compute with the handles. A plaintext operand is encrypted first.
TEST(Lowering, CompoundAssignmentsOverCiphertextsAreEncrypted) {
  struct Case {
    std::string_view statement;
    std::vector<Opcode::Kind> expected;  // the instructions of the action after its parameters
  };
  const Opcode::Kind sload = Opcode::SLoad;
  // The right side comes first: for `hidden += v` the amount `v` is encrypted, then the field is
  // loaded, added to and stored. `e` is encrypted already, so its row starts with the load. In the
  // map row the key is computed once and serves both MapGet and MapSet, and no SStore follows. In
  // the last row the local needs no load, and the one SStore belongs to `hidden = l`.
  const Case cases[] = {
      {"hidden += v", {Opcode::FheEncryptTrivial, sload, Opcode::FheAdd, Opcode::SStore}},
      {"hidden -= v", {Opcode::FheEncryptTrivial, sload, Opcode::FheSub, Opcode::SStore}},
      {"hidden *= v", {Opcode::FheEncryptTrivial, sload, Opcode::FheMul, Opcode::SStore}},
      {"hidden += e", {sload, Opcode::FheAdd, Opcode::SStore}},
      // The map's value type makes the element encrypted; the entry is written in place.
      {"stash[caller] += v",
       {Opcode::FheEncryptTrivial, sload, Opcode::LoadCaller, Opcode::MapGet, Opcode::FheAdd, Opcode::MapSet}},
      // A local holding a ciphertext.
      {"let l = e\n    l += v\n    hidden = l", {Opcode::FheEncryptTrivial, Opcode::FheAdd, Opcode::SStore}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // `v` is plaintext and `e` encrypted, which gives each operator both kinds of right side to
    // choose from. `hidden` is encrypted by its modifier, the entries of `stash` by the map's
    // value type.
    expect_entry_block("module M {\n  encrypted hidden: amount\n  field stash: map<address, encrypted amount>\n"
                       "  action a(v: amount, e: encrypted amount) {\n    " +
                           std::string(c.statement) + "\n  }\n}\n",
                       c.expected);
  }
}

// A local that shadows a field is written as the local: the field's storage is untouched.
TEST(Lowering, AssignmentsToALocalThatShadowsAFieldStayLocal) {
  struct Case {
    std::string_view body;
    std::vector<Opcode::Kind> expected;  // the instructions of the action after its parameters
  };
  // Constants and assignments to locals need no instruction, since a local is just a name for a
  // value; that is why the first list is empty. The last two rows have no `let`, so the same
  // statements reach the field: a plain assignment stores without loading, and `+=` loads first.
  const Case cases[] = {
      {"let total = 1\n    total = p", {}},
      {"let total = 1\n    total += p", {Opcode::AddChecked}},
      {"total = p", {Opcode::SStore}},
      {"total += p", {Opcode::SLoad, Opcode::AddChecked, Opcode::SStore}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    expect_entry_block("module M {\n  field total: amount\n  action a(p: amount) {\n    " + std::string(c.body) + "\n  }\n}\n",
                       c.expected);
  }
}

TEST(Lowering, DurationInitialisersAreSeconds) {
  struct Case {
    std::string_view literal;
    // 128 bits wide, because the last row does not fit in 64.
    u128 seconds;
  };
  // The unit is multiplied out during lowering: 30 days are 30 * 86400 = 2592000 seconds. In the
  // last row the count is the largest 64-bit number, and it is made a u128 before the
  // multiplication so that the expected value does not wrap.
  const Case cases[] = {
      {"5 seconds", 5},
      {"2 minutes", 120},
      {"3 hours", 10800},
      {"30 days", 2592000},
      {"1 week", 604800},
      {"18446744073709551615 weeks", u128{18446744073709551615ull} * 604800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    Lowered lowered = lower_source("module M { lock_period: duration = " + std::string(c.literal) + " }");
    ASSERT_TRUE(lowered.module.has_value());
    EXPECT_TRUE(testing::error_free(lowered.upstream)) << describe(lowered.upstream);
    // The module is written out here instead of using in_module(), so the duration is the only
    // field and has index 0.
    ASSERT_EQ(lowered.module->fields.size(), 1u);
    EXPECT_EQ(lowered.module->fields[0].init, IrConstant::integer(c.seconds));
  }
}

TEST(Lowering, FunctionKinds) {
  struct Case {
    std::string_view name;
    std::string decl;
    FunctionKind kind;
  };
  // The prefix that makes a test is `test_` with its underscore: `testing` stays a plain action,
  // while `test_` with nothing after it counts.
  const Case cases[] = {
      {"plain action", "action run() { }", FunctionKind::Action},
      {"test_ prefix", "action test_run() { }", FunctionKind::TestAction},
      {"bare prefix", "action test_() { }", FunctionKind::TestAction},
      {"prefix without underscore", "action testing() { }", FunctionKind::Action},
      {"view", "view v() returns amount { 1 }", FunctionKind::View},
      {"reveal", "reveal r() returns amount to caller { 1 }", FunctionKind::Reveal},
      {"on_destroy", "on_destroy { }", FunctionKind::OnDestroy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lowered lowered = lower_source(in_module(c.decl));
    ASSERT_TRUE(lowered.module.has_value());
    // in_module() adds fields but no functions, so the case's declaration must be the only one.
    ASSERT_EQ(lowered.module->functions.size(), 1u);
    EXPECT_EQ(lowered.module->functions[0].kind, c.kind);
  }
}

// `test` is a keyword, so `@test` cannot be written; the tree is given the annotation instead.
TEST(Lowering, TestAnnotationMakesATestAction) {
  // The program is parsed with `@probe` in place, then the callback renames the annotation before
  // names are resolved. The action is called `run`, so its kind cannot come from a `test_` prefix.
  Lowered lowered = lower_source(in_module("@probe\naction run() { }"), [](parser::File& file) {
    for (auto& decl : file.top_level.decls) {
      // as<>() gives null for the other declarations, such as the two fields from in_module().
      // at(0) throws if the parser kept no annotation, so the edit cannot be skipped unnoticed.
      if (auto* action = decl.as<parser::ActionDecl>()) action->annotations.at(0).name.name = "test";
    }
  });
  ASSERT_TRUE(lowered.module.has_value());
  ASSERT_EQ(lowered.module->functions.size(), 1u);
  EXPECT_EQ(lowered.module->functions[0].kind, FunctionKind::TestAction);
  // The renamed annotation is a known one, so the warning about unknown annotations must not
  // appear.
  EXPECT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
}

// The construct sets the default privacy of its fields, and a modifier on the field goes before
// it.
TEST(Lowering, FieldTypesFollowVisibilityAndModifier) {
  struct Case {
    std::string_view name;
    std::string source;
    std::string ty;
    types::PrivacyDomain domain;
  };
  // Prints the type alone, without the module, so a struct shows up by number, as `struct#0`, and
  // not by name.
  auto rendered = [](const types::Ty& ty) {
    std::ostringstream out;
    out << ty;
    return out.str();
  };
  // `sealed` and `confidential` make a plain field a ciphertext, `hybrid` leaves it as it is, and
  // `public` takes a field out of a sealed construct. The type and the domain are separate
  // results: the struct has a known type but an Unknown domain.
  const Case cases[] = {
      {"encrypted field", "module M { encrypted x: amount }", "ciphertext<amount>", types::PrivacyDomain::Encrypted},
      {"plain field", "module M { x: amount }", "amount", types::PrivacyDomain::Plaintext},
      {"sealed construct", "sealed module M { x: amount }", "ciphertext<amount>", types::PrivacyDomain::Encrypted},
      {"public field in a sealed construct", "sealed module M { public x: amount }", "amount",
       types::PrivacyDomain::Plaintext},
      {"confidential construct", "confidential module M { x: amount }", "ciphertext<amount>",
       types::PrivacyDomain::Encrypted},
      {"hybrid construct", "hybrid module M { x: amount }", "amount", types::PrivacyDomain::Plaintext},
      {"named type", "module M { struct S { a: amount }\nx: S }", "struct#0", types::PrivacyDomain::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lowered lowered = lower_source(c.source);
    ASSERT_TRUE(lowered.module.has_value());
    ASSERT_EQ(lowered.module->fields.size(), 1u);
    EXPECT_EQ(rendered(lowered.module->fields[0].ty), c.ty);
    EXPECT_EQ(lowered.module->fields[0].domain, c.domain);
  }
}

TEST(Lowering, StructAndChoiceTypesAreRecordedInTheIr) {
  // Uses each type in several positions: `Item` as list element, map value, struct member and
  // parameter, and `choice` as member, field and parameter. The test then checks that the
  // positions lead to the same recorded type.
  const std::string source =
      "module Shop {\n"
      "  struct Item { name: text, price: amount }\n"
      "  struct Order { items: [Item], state: choice }\n"
      "  items: [Item]\n"
      "  by_owner: map<address, Item>\n"
      "  phase: choice = [\"draft\", \"live\"]\n"
      "  action add(item: Item, mode: choice, batch: [Item]) {\n"
      "    append items { name: \"x\" }\n"
      "  }\n"
      "  view pick(order: Order) returns Order { order }\n"
      "}\n";
  Lowered lowered = lower_source(source);
  ASSERT_TRUE(lowered.module.has_value());
  EXPECT_TRUE(testing::error_free(lowered.upstream)) << describe(lowered.upstream);
  const IrModule& module = *lowered.module;

  // Structs are recorded in order of declaration: index 0 is `Item`, index 1 is `Order`. The types
  // taken from here are the reference for the comparisons below.
  ASSERT_EQ(module.structs.size(), 2u);
  const types::Ty item = module.structs[0].ty;
  const types::Ty order = module.structs[1].ty;
  ASSERT_TRUE(item.is<types::Ty::Struct>());
  ASSERT_TRUE(order.is<types::Ty::Struct>());
  EXPECT_NE(item, order);
  // A record's members, a list of structs and a choice among them.
  ASSERT_EQ(module.structs[1].fields.size(), 2u);
  EXPECT_EQ(module.structs[1].fields[0].ty, types::Ty::list(item));
  const types::Ty order_state = module.structs[1].fields[1].ty;
  ASSERT_TRUE(order_state.is<types::Ty::Choice>());

  ASSERT_EQ(module.fields.size(), 3u);
  EXPECT_EQ(module.fields[0].ty, types::Ty::list(item));
  EXPECT_EQ(module.fields[1].ty, types::Ty::map(types::Ty::address(), item));
  const types::Ty phase = module.fields[2].ty;
  ASSERT_TRUE(phase.is<types::Ty::Choice>());
  // Both places are declared as `choice`, yet each has a type of its own. If they shared one, the
  // variants of `phase` would also apply to `state`.
  EXPECT_NE(phase, order_state);
  // Each choice type leads to its record, and so to its variants.
  const auto choice_of = [&](const types::Ty& ty) -> const IrChoice* {
    // A linear search by type. The pointer leads into module.choices and is null when no record
    // has that type.
    for (const IrChoice& choice : module.choices) {
      if (choice.ty == ty) return &choice;
    }
    return nullptr;
  };
  // Must hold before the next check, which follows the pointer.
  ASSERT_NE(choice_of(phase), nullptr);
  EXPECT_EQ(choice_of(phase)->variants, (std::vector<std::string>{"draft", "live"}));
  // `state` names no variants, but it still needs a record, so that its type can be looked up like
  // that of `phase`.
  EXPECT_NE(choice_of(order_state), nullptr);

  ASSERT_EQ(module.functions.size(), 2u);
  const IrFunction& add = module.functions[0];
  ASSERT_EQ(add.params.size(), 3u);
  EXPECT_EQ(add.params[0].ty, item);
  EXPECT_TRUE(add.params[1].ty.is<types::Ty::Choice>());
  EXPECT_NE(choice_of(add.params[1].ty), nullptr);
  EXPECT_EQ(add.params[2].ty, types::Ty::list(item));
  // The type is stored twice, with the parameter and with its value in the function. Both must
  // agree, because instructions refer to the value alone.
  for (const IrParam& param : add.params) EXPECT_EQ(add.type_of(param.value), param.ty) << param.name;
  // The record an `append` builds has the list's element type.
  const Instr* built = nullptr;
  for (const IrBlock& block : add.blocks) {
    for (const Instr& instr : block.instrs) {
      // Remembers the last StructNew found; the action has a single `append`, so there is one to
      // find.
      if (instr.opcode.kind() == Opcode::StructNew) built = &instr;
    }
  }
  ASSERT_NE(built, nullptr);
  ASSERT_TRUE(built->result.has_value());
  // Only `name` is given in the `append`, so the type has to come from the list `items` and not
  // from the members that are written.
  EXPECT_EQ(add.type_of(*built->result), item);

  const IrFunction& pick = module.functions[1];
  ASSERT_TRUE(pick.ret.has_value());
  EXPECT_EQ(*pick.ret, order);
  ASSERT_EQ(pick.params.size(), 1u);
  EXPECT_EQ(pick.params[0].ty, order);

  // The printed module names the records.
  const std::string text = print_module(module);
  // Texts that contain a choice are cut after `choice#`, so the test does not depend on how
  // choices are numbered.
  for (const std::string_view line :
       {"field 0 items: [Item]", "field 1 by_owner: map<address, Item>",
        "struct 1 Order { items: [Item], state: choice#",
        "action add(v0 item: Item, v1 mode: choice#", ", v2 batch: [Item])", "view pick(v0 order: Order) -> Order",
        }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  const std::size_t struct_new = text.find("StructNew(StructTypeId(0)) ");
  // Stops here if nothing was found, since substr() throws when it is given npos as its start.
  ASSERT_NE(struct_new, std::string::npos);
  // Cuts out the rest of this one line, so that a `: Item` further down in the printed module
  // cannot satisfy the check.
  const std::string line = text.substr(struct_new, text.find('\n', struct_new) - struct_new);
  EXPECT_NE(line.find(": Item"), std::string::npos) << line;
}

TEST(Lowering, MetadataValues) {
  // The two helpers wrap a bare expression or literal in the tree nodes the parser would build,
  // with empty spans, since spans play no part in this test.
  auto plain = [](parser::Expr expr) { return parser::MetadataValue(parser::PlainMetadata{std::move(expr), {}}); };
  auto literal = [](parser::Literal value) { return parser::Expr(parser::LiteralExpr{std::move(value), {}}); };

  // One list with four kinds of item, to check that the items are converted one by one and keep
  // their order.
  IrMetadataValue list = lower_metadata_value(plain(parser::Expr(parser::ListExpr{
      {literal(parser::IntLiteral{1}), literal(parser::TextLiteral{"two"}),
       literal(parser::DurationLiteral{3, lexer::DurationUnit::Days}), parser::Expr(parser::Ident{"x", {}})},
      {}})));
  const auto* items = list.get_if<IrMetadataValue::List>();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->items.size(), 4u);
  EXPECT_EQ(items->items[0].get_if<IrMetadataValue::Integer>()->value, 1u);
  EXPECT_EQ(items->items[1].get_if<IrMetadataValue::Text>()->value, "two");
  // A duration keeps its count: 3 days stay 3 here and do not become 259200 seconds, unlike the
  // initial value of a duration field.
  EXPECT_EQ(items->items[2].get_if<IrMetadataValue::Duration>()->n, 3u);
  // A non-literal gives false.
  ASSERT_NE(items->items[3].get_if<IrMetadataValue::Bool>(), nullptr);
  EXPECT_FALSE(items->items[3].get_if<IrMetadataValue::Bool>()->value);

  parser::Principal deployer{parser::BuiltinPrincipal::Deployer, {}};
  // The amount is a name and not a literal, so it gives 0, while the recipient is still converted.
  IrMetadataValue allocation =
      lower_metadata_value(parser::AllocationMetadata{parser::Expr(parser::Ident{"n", {}}), deployer, {}});
  ASSERT_NE(allocation.get_if<IrMetadataValue::Allocation>(), nullptr);
  EXPECT_EQ(allocation.get_if<IrMetadataValue::Allocation>()->amount, 0u);
  EXPECT_TRUE(allocation.get_if<IrMetadataValue::Allocation>()->recipient.is_builtin("deployer"));
}

TEST(Lowering, PrincipalsKeepWhatTheBackEndCanUse) {
  // Not empty and not at 0, so a span that was lost on the way would be noticed.
  const Span at{zerlinth::diag::SourceId{0}, 4, 9};
  // A byte literal of the wanted length. The fill byte is the same as in `address` below, so the
  // 20-byte case compares equal as a whole.
  auto bytes = [](std::size_t n) {
    return parser::Expr(parser::LiteralExpr{parser::BytesLiteral{std::vector<std::uint8_t>(n, 0xab)}, {}});
  };
  struct Case {
    std::string_view name;
    parser::Principal::Node principal;
    IrPrincipal::Node expected;
  };
  IrPrincipal::AddressConstant address;
  address.bytes.fill(0xab);
  // The node decides, not the text: a plain Ident becomes a Field, while an Ident wrapped in an
  // Expr becomes an Expression, which keeps nothing of it. Only a literal of exactly 20 bytes is
  // an address; one of 32 bytes falls back to Expression.
  const std::vector<Case> cases = {
      {"built-in word", parser::BuiltinPrincipal::Owner, IrPrincipal::Builtin{"owner"}},
      {"named field", parser::Ident{"treasury", at}, IrPrincipal::Field{"treasury"}},
      {"20-byte literal", bytes(20), address},
      {"literal of another length", bytes(32), IrPrincipal::Expression{}},
      {"other expression", parser::Expr(parser::Ident{"x", at}), IrPrincipal::Expression{}},
      {"predicate", parser::PredicatePrincipal{parser::Ident{"funded", at}, {}}, IrPrincipal::Predicate{"funded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IrPrincipal lowered = lower_principal(parser::Principal{c.principal, at});
    EXPECT_EQ(lowered.node, c.expected);
    // The span is that of the whole principal, also where the node inside has an empty one, as the
    // byte literals do.
    EXPECT_EQ(lowered.span, at);
  }
  EXPECT_TRUE(lower_principal(parser::Principal{parser::BuiltinPrincipal::Deployer, at}).is_builtin("deployer"));
  EXPECT_FALSE(lower_principal(parser::Principal{parser::BuiltinPrincipal::Deployer, at}).is_builtin("owner"));
  // A name that happens to read `deployer` is a Field, so is_builtin() must say no: it has to look
  // at the kind of node as well as at the text.
  EXPECT_FALSE(lower_principal(parser::Principal{parser::Ident{"deployer", at}, at}).is_builtin("deployer"));
}

TEST(Lowering, ConditionalExpressionJoinsAtAMergeParameter) {
  Lowered lowered = lower_source(in_module("field a: amount\naction pick(c: bool) { a = if c { 1 } else { 2 } }"));
  ASSERT_TRUE(lowered.module.has_value());
  const IrFunction& f = lowered.module->functions.at(0);
  // The entry block, one block for each arm, and the block where they meet.
  ASSERT_EQ(f.blocks.size(), 4u);
  const auto* branch = f.blocks[0].terminator.get_if<Terminator::Branch>();
  ASSERT_NE(branch, nullptr);
  // The merge block is created last, so it is at index 3; the arms are found through the branch
  // instead.
  const IrBlock& merge = f.blocks[3];
  ASSERT_EQ(merge.params.size(), 1u);
  // Both arms must jump to the merge block and pass one value, the 1 or the 2. The parameter of
  // the merge block then stands for whichever was passed.
  for (BlockId arm : {branch->then_block, branch->else_block}) {
    const auto* jump = f.find_block(arm)->terminator.get_if<Terminator::Jump>();
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->target, merge.id);
    ASSERT_EQ(jump->args.size(), 1u);
    // An arm has to pass a value of its own. The merge parameter exists only once the jump has
    // been made.
    EXPECT_NE(jump->args[0], merge.params[0]);
  }
  // The single instruction left is the store into `a`, and its operand is the merge parameter, so
  // there is one store instead of one per arm.
  ASSERT_EQ(merge.instrs.size(), 1u);
  EXPECT_EQ(merge.instrs[0].operands, std::vector<Value>{merge.params[0]});
}

TEST(Lowering, DeepExpressionChainsDoNotExhaustTheStack) {
  std::string chain = "1";
  // Addition groups to the left, so this makes a tree 20000 levels deep.
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  Lowered lowered = lower_source(in_module("field a: amount\naction run() { a = " + chain + " }"));
  // Getting here is the main result: each stage from the parser to the lowering has to handle the
  // chain without using call stack for each level. The diagnostics and the value are not checked.
  ASSERT_TRUE(lowered.module.has_value());
  EXPECT_EQ(lowered.module->functions.size(), 1u);
}

}  // namespace
}  // namespace zerlinth::lower
