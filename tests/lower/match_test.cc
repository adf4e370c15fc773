// `match` on a choice compares the value with the numbers of the variants its arms name; a
// match that names too few variants, or a value that is no choice, is refused with E440.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lower_source.h"
#include "support/annotated.h"

namespace zerlinth::lower {
namespace {

using namespace ir;

using testing::describe;
using testing::lower_source;
using testing::Lowered;
using zerlinth::diag::Span;
using zerlinth::testing::Annotated;

// Wraps `decls` in a module whose choice numbers its variants by position: "Created" is 0,
// "Funded" 1, "Released" 2. The constants expected further down rest on this order, so reordering
// the list changes them. `n` is there for arms to assign.
std::string in_escrow(std::string_view decls) {
  return "module Escrow {\n  field state: choice = [\"Created\", \"Funded\", \"Released\"]\n  field n: amount\n" +
         std::string(decls) + "\n}\n";
}

// Each source must get through the stages before the lowering without errors, so the single E440
// comes from the lowering itself.
TEST(LowerMatch, RefusedWithTheMissingVariantsOrWhenNotOnAChoice) {
  struct Case {
    std::string_view name;
    std::string source;  // the marked range is the diagnostic's span
    std::string message;
    std::string help;
  };
  // Shared by the two cases whose value is not a choice: the message names the type, the help is
  // the same for both.
  const std::string if_chain =
      "compare the value in an `if`/`else if`/`else` chain instead (e.g. `if x == 1 { ... } else if x == 2 { ... } "
      "else { ... }`)";
  // A missing variant or a value of the wrong type marks the whole `match`, a bad pattern only the
  // pattern. The last two cases still name all three variants, so the pattern is the only thing to
  // report. Wording follows the count: with "Created" and "Released" missing, the message lists
  // both and the help shows the first as its example; with one missing, both texts turn singular.
  const Case cases[] = {
      {"two variants missing",
       in_escrow("action a() {\n    [[match state {\n      \"Funded\" => n = 1\n    }]]\n  }"),
       "this `match` has no arm for the values \"Created\", \"Released\"",
       "a `match` names every value of the choice once: add an arm for each (e.g. `\"Created\" => ...`); an arm of "
       "a statement may do nothing (`=> {}`)"},
      {"one variant missing from an expression",
       in_escrow("view v returns amount { [[match state { \"Created\" => 1, \"Funded\" => 2 }]] }"),
       "this `match` has no arm for the value \"Released\"",
       "a `match` names every value of the choice once: add its arm (e.g. `\"Released\" => ...`); an arm of a "
       "statement may do nothing (`=> {}`)"},
      {"a statement on an amount", in_escrow("action a(x: amount) {\n    [[match x {\n      1 => n = 2\n    }]]\n  }"),
       "`match` on a value of type `amount` is not built in this release: only a choice can be matched", if_chain},
      {"an expression on a bool", in_escrow("view v(f: bool) returns amount { [[match f { true => 1, false => 2 }]] }"),
       "`match` on a value of type `bool` is not built in this release: only a choice can be matched", if_chain},
      {"a variant named twice",
       in_escrow("action a() {\n    match state {\n      \"Created\" => n = 1\n      \"Funded\" => n = 2\n      "
                 "[[\"Created\"]] => n = 3\n      \"Released\" => {}\n    }\n  }"),
       "`\"Created\"` already has an arm in this `match`, so this one would never run",
       "keep one arm for each value: merge the two arms' bodies, or remove one"},
      {"a pattern computed at run time",
       in_escrow("action a(s: state) {\n    match state {\n      [[s]] => n = 1\n      \"Created\" => {}\n      \"Funded\" "
                 "=> {}\n      \"Released\" => {}\n    }\n  }"),
       "an arm of a `match` on a choice names one of its values as text",
       "write the value's text, such as `\"Funded\" =>`; to compare with a value computed while the program runs, use "
       "`if`/`else if`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(c.source);
    Lowered lowered = lower_source(src.text());
    ASSERT_TRUE(lowered.module.has_value()) << describe(lowered.upstream);
    ASSERT_TRUE(testing::error_free(lowered.upstream)) << describe(lowered.upstream);
    // Fatal on purpose: `front()` below needs an element. A failure here also ends the test, so
    // later cases do not run.
    ASSERT_EQ(lowered.diagnostics.size(), 1u) << describe(lowered.diagnostics);
    const auto& d = lowered.diagnostics.front();
    EXPECT_EQ(d.code.value, 440u);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.help, c.help);
    EXPECT_EQ(d.span, src.range());
  }
}

// The integer constants compared with `Eq` in `fn`, in block order.
std::vector<u128> compared_constants(const IrFunction& fn) {
  // Keeps the order of blocks and instructions, so the result also shows in which order the arms
  // are tried. Each operand of an `Eq` is looked at, so it does not matter on which side the
  // constant stands.
  std::vector<u128> out;
  for (const IrBlock& block : fn.blocks) {
    for (const Instr& instr : block.instrs) {
      if (instr.opcode.kind() != Opcode::Eq) continue;
      for (Value operand : instr.operands) {
        // An operand without info, one that is not a constant, such as the matched value read from
        // storage, or a constant that is not an integer turns into null along this chain and is
        // skipped.
        const ValueInfo* info = fn.info_of(operand);
        const auto* constant = info ? info->get_if<ValueInfo::Const>() : nullptr;
        const auto* integer = constant ? std::get_if<IrConstant::Integer>(&(*constant->constant).node) : nullptr;
        if (integer) out.push_back(integer->value);
      }
    }
  }
  return out;
}

// Arms in any order compare with their own variant's number; the last arm is what is left,
// and a text literal of the choice is its number wherever it is written.
TEST(LowerMatch, ArmsCompareWithTheirVariantsNumbers) {
  // Both matches list their arms in an order other than the declared one, so numbering by arm
  // position would give other constants than those expected below.
  Lowered lowered = lower_source(in_escrow(R"(  action a() {
    match state {
      "Released" => n = 1
      "Created" => { n = 2 }
      "Funded" => {}
    }
  }
  view v returns choice { match state { "Funded" => "Released", "Created" => "Funded", "Released" => state } }
  action b() { state = "Released" })"));
  ASSERT_TRUE(lowered.module.has_value()) << describe(lowered.upstream);
  ASSERT_TRUE(testing::error_free(lowered.upstream)) << describe(lowered.upstream);
  ASSERT_EQ(lowered.diagnostics, std::vector<zerlinth::diag::Diagnostic>{}) << describe(lowered.diagnostics);
  const auto& functions = lowered.module->functions;
  // The checks below index by declaration order: 0 is `a`, 1 is `v`, 2 is `b`.
  ASSERT_EQ(functions.size(), 3u);
  // `a` tests "Released" (2), then "Created" (0); "Funded" is reached when both fail, so 1 is not
  // compared. In `v` the arms begin with "Funded" (1) and "Created" (0), which leaves "Released"
  // without a comparison.
  EXPECT_EQ(compared_constants(functions[0]), (std::vector<u128>{2, 0}));
  EXPECT_EQ(compared_constants(functions[1]), (std::vector<u128>{1, 0}));
  // The view's result joins the arms' values: "Released" (2) and "Funded" (1) are words.
  std::vector<u128> returned;
  for (const IrBlock& block : functions[1].blocks) {
    if (const auto* jump = std::get_if<Terminator::Jump>(&block.terminator.node)) {
      for (Value arg : jump->args) {
        const ValueInfo* info = functions[1].info_of(arg);
        const auto* constant = info ? info->get_if<ValueInfo::Const>() : nullptr;
        // The "Released" arm passes on `state`, which is no constant, so three arms give only two
        // entries. `std::get` throws on a constant of another kind, which fails the test.
        if (constant) returned.push_back(std::get<IrConstant::Integer>((*constant->constant).node).value);
      }
    }
  }
  EXPECT_EQ(returned, (std::vector<u128>{2, 1}));
  // `state = "Released"` stores the word 2.
  bool stored_two = false;
  // `b` has no branches, so its store is looked for in the first block alone.
  for (const Instr& instr : functions[2].blocks.at(0).instrs) {
    if (instr.opcode.kind() != Opcode::SStore) continue;
    // The stored value is taken from the last operand of the store.
    const ValueInfo* info = functions[2].info_of(instr.operands.back());
    const auto* constant = info ? info->get_if<ValueInfo::Const>() : nullptr;
    stored_two = constant && std::get<IrConstant::Integer>((*constant->constant).node).value == 2;
  }
  EXPECT_TRUE(stored_two);
}

}  // namespace
}  // namespace zerlinth::lower
