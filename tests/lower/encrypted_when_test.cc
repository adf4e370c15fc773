// `encrypted_when` lowered by selection: what an arm may not hold is refused (E442) at the
// statement, nothing branches on an encrypted condition, and a plaintext condition is an `if`.
#include <gtest/gtest.h>

#include <algorithm>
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
using zerlinth::testing::Annotated;

// An action whose `encrypted_when` arm holds `arm` (with its markers).
std::string in_arm(std::string_view arm, std::string_view otherwise = "") {
  // Declares one place of each kind the cases need: encrypted map entries (`bal`), a plaintext
  // list (`xs`) and field (`count`), a map of lists, an event, an error, and a view whose guard
  // can fail. Outside the arm, `k` is a plaintext local and `e` an encrypted one. The `otherwise`
  // part is written only when its text is not empty.
  return "external contract Bank {\n  function poke(address target)\n}\n"
         "module M {\n"
         "  struct Entry {\n    holder: address\n  }\n"
         "  entries: [Entry]\n"
         "  bal: map<address, encrypted amount>\n"
         "  lists: map<address, [encrypted amount]>\n"
         "  xs: [amount]\n"
         "  public count: amount\n"
         "  event Sent(dest: address)\n"
         "  error Nope()\n"
         "  view above(x: amount) returns amount when x > 3 { x }\n"
         "  action act(r: address, v: encrypted amount, n: amount) {\n"
         "    let k = 1\n"
         "    let e = v\n"
         "    encrypted_when bal[caller] >= v {\n      " +
         std::string(arm) + "\n    }" + (otherwise.empty() ? "" : " otherwise {\n      " + std::string(otherwise) + "\n    }") +
         "\n  }\n}\n";
}

// The three message tails start with a space because a case puts the name of the refused thing in
// front, as in "`emit`" plus this text.
constexpr std::string_view kEffect =
    " cannot depend on the condition of `encrypted_when`: both arms always run, so it would happen whether the "
    "condition holds or not";
constexpr std::string_view kEffectHelp =
    "move it before or after the `encrypted_when`; inside the arms, only assignments of encrypted values to encrypted "
    "fields, map entries and locals follow the condition";
constexpr std::string_view kPlaintext =
    " cannot depend on the condition of `encrypted_when`: both arms always run, and only an encrypted value can be "
    "chosen by an encrypted condition";
constexpr std::string_view kPlaintextHelp =
    "declare the place `encrypted`, or assign it before or after the `encrypted_when`";
// Unlike the other two tails this one is about failure, not about effects: both arms run, so a
// checked operation in the arm not chosen could still stop the call.
constexpr std::string_view kReverts =
    " can revert, and inside `encrypted_when` it runs even in the arm the condition does not choose, which would "
    "revert the whole call";
constexpr std::string_view kRevertsHelp =
    "compute it before the `encrypted_when`, or on encrypted values (`+`, `-` and `*` of encrypted amounts never "
    "revert)";

TEST(EncryptedWhen, WhatSelectionCannotExpressIsRefusedAtTheStatement) {
  struct Case {
    std::string_view name;
    std::string source;
    std::string message;
    std::string_view help;
  };
  const auto effect = [](std::string_view what) { return std::string(what) + std::string(kEffect); };
  const auto plaintext = [](std::string_view what) { return std::string(what) + std::string(kPlaintext); };
  const auto reverts = [](std::string_view what) { return std::string(what) + std::string(kReverts); };
  // Where two reasons could apply, the rows fix which one is reported. `k += 1` is refused as an
  // assignment to an outer plaintext local, not for its addition. `w -= 1` is refused for the
  // subtraction, because `w` belongs to the arm and may be assigned. `lists[r][0] = v` stores an
  // encrypted value, so only the list index stands in its way.
  const Case cases[] = {
      {"emit", in_arm("[[emit Sent(r)]]"), effect("`emit`"), kEffectHelp},
      {"transfer", in_arm("[[transfer n to r]]"), effect("`transfer`"), kEffectHelp},
      {"revert_with in otherwise", in_arm("bal[r] += v", "[[revert_with Nope()]]"), effect("`revert_with`"),
       kEffectHelp},
      {"append", in_arm("[[append entries { holder: r }]]"), effect("`append`"), kEffectHelp},
      {"delete", in_arm("[[delete count]]"), effect("`delete`"), kEffectHelp},
      {"external call", in_arm("[[Bank.at(r).poke(r)]]"), effect("a call of the external function `poke(address)`"),
       kEffectHelp},
      {"external call in a let", in_arm("[[let x = Bank.at(r).poke(r)]]"),
       effect("a call of the external function `poke(address)`"), kEffectHelp},
      {"plaintext field", in_arm("[[count = n]]"), plaintext("an assignment to the plaintext field `count`"),
       kPlaintextHelp},
      {"plaintext local", in_arm("[[k += 1]]"), plaintext("an assignment to the plaintext local `k`"), kPlaintextHelp},
      {"plaintext element", in_arm("[[xs[0] = n]]"), plaintext("an assignment to a plaintext element or entry"),
       kPlaintextHelp},
      {"checked arithmetic", in_arm("[[let w = n * 3]]"), reverts("`*` on plaintext values"), kRevertsHelp},
      {"a local of the arm", in_arm("let w = n\n[[w -= 1]]"), reverts("`-` on plaintext values"), kRevertsHelp},
      {"division", in_arm("[[let q = n / 2]]"), reverts("`/`"), kRevertsHelp},
      {"remainder in a condition", in_arm("[[if]] n % 2 == 0 { bal[r] += v }"), reverts("`%`"), kRevertsHelp},
      {"list index", in_arm("[[let x = xs[n] + 1]]"), reverts("an index into a list"), kRevertsHelp},
      {"map of lists", in_arm("[[lists[r][0] = v]]"), reverts("an index into a list"), kRevertsHelp},
      {"a called view's guard", in_arm("[[let f = above(n)]]"),
       reverts("a check in this statement (the guard of a called view, or a result out of range)"), kRevertsHelp},
      {"nested arm", in_arm("encrypted_when v >= e {\n[[emit Sent(r)]]\n}"), effect("`emit`"), kEffectHelp},
      {"inside a plaintext if", in_arm("if n > 2 {\n[[count = 1]]\n}"),
       plaintext("an assignment to the plaintext field `count`"), kPlaintextHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(c.source);
    Lowered lowered = lower_source(src.text());
    ASSERT_TRUE(lowered.module.has_value()) << describe(lowered.upstream);
    // The front end has to accept the program, so that the refusal is known to come from the
    // lowering alone.
    ASSERT_FALSE(zerlinth::diag::has_error(lowered.upstream)) << describe(lowered.upstream);
    // One refusal per statement: the nested case sits inside two `encrypted_when` statements and a
    // call in a `let` is both call and initialiser, yet each gives a single diagnostic.
    ASSERT_EQ(lowered.diagnostics.size(), 1u) << describe(lowered.diagnostics);
    const auto& d = lowered.diagnostics[0];
    EXPECT_EQ(d.code.value, 442u);
    EXPECT_TRUE(d.is_error());
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.help, std::string(c.help));
    // The marker covers the whole refused statement, except for a condition, where only the `if`
    // keyword is marked.
    EXPECT_EQ(d.span, src.range());
  }
}

TEST(EncryptedWhen, ArmsMayHoldWhatSelectionExpresses) {
  // Encrypted stores and locals, plaintext locals of the arm, reads, loops over a list, a
  // plaintext `if` and nested statements.
  const char* arms[] = {
      "bal[r] += v\nbal[caller] -= v",
      "e = e * v\nlet c = caller\nbal[c] = e",
      "let m = n\nif m > 2 { e = v } else { e = e + v }",
      "for each x in xs { e += x }",
      "encrypted_when !(v >= e) { e = v } otherwise { bal[r] = e }",
  };
  for (const char* arm : arms) {
    SCOPED_TRACE(arm);
    // The `otherwise` arm is the same for each case and also writes `bal`, so the first and second
    // cases have stores to the map in both arms.
    Lowered lowered = lower_source(in_arm(arm, "bal[r] -= 1"));
    ASSERT_TRUE(lowered.module.has_value());
    ASSERT_FALSE(zerlinth::diag::has_error(lowered.upstream)) << describe(lowered.upstream);
    EXPECT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
    // Looks at the blocks of every function, not just `act`. A plaintext `if` or a loop in an arm
    // may still branch; only a branch on an encrypted condition is ruled out.
    for (const IrFunction& f : lowered.module->functions) {
      for (const IrBlock& block : f.blocks) {
        EXPECT_FALSE(std::holds_alternative<Terminator::FheBranch>(block.terminator.node)) << f.name.name;
      }
    }
  }
}

TEST(EncryptedWhen, APlaintextConditionIsAnIf) {
  // Warning E306 from the privacy analysis; the arms branch and may hold anything an `if` may.
  std::string source = in_arm("emit Sent(r)\ncount = n / 2", "k = 2\ncount = k");
  const std::string_view cond = "encrypted_when bal[caller] >= v";
  // The searched text must match the one in in_arm() exactly: if it were not found, replace()
  // would throw because of the position npos. Both arms hold things an encrypted condition would
  // refuse, namely an event, a division and plaintext assignments.
  source.replace(source.find(cond), cond.size(), "encrypted_when n > 2");
  Lowered lowered = lower_source(source);
  ASSERT_TRUE(lowered.module.has_value());
  ASSERT_FALSE(zerlinth::diag::has_error(lowered.upstream)) << describe(lowered.upstream);
  EXPECT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
  const auto& functions = lowered.module->functions;
  // The module also contains the view `above`, so the action is picked by name rather than by
  // index.
  auto found = std::find_if(functions.begin(), functions.end(), [](const IrFunction& f) { return f.name.name == "act"; });
  ASSERT_NE(found, functions.end());
  const IrFunction& act = *found;
  std::size_t branches = 0;
  std::size_t selects = 0;
  for (const IrBlock& block : act.blocks) {
    // The bool from holds_alternative adds 1 for each block that ends in a plaintext branch.
    branches += std::holds_alternative<Terminator::Branch>(block.terminator.node);
    for (const Instr& instr : block.instrs) selects += instr.opcode.kind() == Opcode::FheSelect;
  }
  // One branch for the condition and no selection, although `k` is assigned in just one arm and
  // `count` in both: the choice is made by control flow.
  EXPECT_EQ(branches, 1u);
  EXPECT_EQ(selects, 0u);
}

}  // namespace
}  // namespace zerlinth::lower
