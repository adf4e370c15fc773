// Calls of views inside the contract: compiled into the caller with their guards, refused
// (E441) when a view reaches itself or the calls grow without bound, and E403 for what cannot
// be called at all.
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
using zerlinth::diag::Diagnostic;
using zerlinth::testing::Annotated;

std::string in_module(std::string_view decls) {
  return "module M {\n  field m: map<address, amount>\n  field total: amount\n" + std::string(decls) + "\n}\n";
}

struct Expected {
  std::string message;
  std::string help;
};

// Lowers `marked` and requires exactly `expected`, the n-th at the n-th marked range, all errors
// of `code`.
void expect_diagnostics(std::string_view marked, std::uint32_t code, const std::vector<Expected>& expected) {
  Annotated src(marked);
  Lowered lowered = lower_source(src.text());
  ASSERT_TRUE(lowered.module.has_value()) << describe(lowered.upstream);
  ASSERT_EQ(lowered.diagnostics.size(), expected.size()) << describe(lowered.diagnostics);
  ASSERT_EQ(src.range_count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const Diagnostic& d = lowered.diagnostics[i];
    EXPECT_EQ(d.code.value, code);
    EXPECT_TRUE(d.is_error());
    EXPECT_EQ(d.message, expected[i].message);
    EXPECT_EQ(d.help, expected[i].help);
    EXPECT_EQ(d.span, src.range(i));
  }
}

const IrFunction& function_named(const IrModule& module, std::string_view name) {
  auto found = std::find_if(module.functions.begin(), module.functions.end(),
                            [&](const IrFunction& f) { return f.name.name == name; });
  EXPECT_NE(found, module.functions.end()) << name;
  return *found;
}

std::vector<const Instr*> instrs_of(const IrFunction& f, Opcode::Kind kind) {
  std::vector<const Instr*> out;
  for (const IrBlock& block : f.blocks) {
    for (const Instr& instr : block.instrs) {
      if (instr.opcode.kind() == kind) out.push_back(&instr);
    }
  }
  return out;
}

TEST(ViewCalls, WhatCannotBeCalledSaysWhyAndWhatToWrite) {
  const std::string action_help =
      "move what the actions share into a view and call the view from each of them, or repeat the statements here";
  const std::string action_message =
      "`pay` is an action, which only a transaction can start: an action cannot be called from an action or a view";
  struct Case {
    std::string_view name;
    std::string source;
    Expected expected;
  };
  const Case cases[] = {
      {"an action from an action", in_module("action pay(v: amount) { total = v }\naction run() { [[pay(1)]] }"),
       {action_message, action_help}},
      {"an action from a view",
       in_module("action pay(v: amount) { total = v }\nview read returns amount { [[pay(1)]] }"),
       {action_message, action_help}},
      {"a reveal from an action",
       in_module("reveal secret() returns amount to owner { 5 }\naction run() { total = [[secret()]] }"),
       {"`secret` is a reveal, which decrypts a value for a caller outside the contract: it cannot be called from "
        "inside the contract",
        "compute the value in a view and call the view here"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_diagnostics(c.source, 403, {c.expected});
  }
}

TEST(ViewCalls, AViewThatReachesItselfIsRefusedAtTheCall) {
  const std::string tail =
      "; a view is compiled into each place that calls it, so a view that reaches itself would never end";
  const std::string help =
      "a view cannot repeat itself: write the repetition as a `for each` loop in an action and keep the result in a "
      "field that the view reads";
  struct Case {
    std::string_view name;
    std::string source;
    std::vector<std::string> messages;  // one per marked call, in order
  };
  const Case cases[] = {
      {"directly", in_module("view f(n: amount) returns amount { if n == 0 { 0 } else { [[f(n - 1)]] + 1 } }"),
       {"view `f` calls itself" + tail}},
      {"through another view",
       in_module("view f(n: amount) returns amount { [[g(n)]] * 2 }\nview g(n: amount) returns amount { [[f(n)]] }"),
       {"view `f` calls itself through `g`" + tail, "view `g` calls itself through `f`" + tail}},
      {"through two views",
       in_module("view f(n: amount) returns amount { [[g(n)]] }\nview g(n: amount) returns amount { [[h(n)]] }\n"
                 "view h(n: amount) returns amount { [[f(n)]] }"),
       {"view `f` calls itself through `g` and `h`" + tail, "view `g` calls itself through `h` and `f`" + tail,
        "view `h` calls itself through `f` and `g`" + tail}},
      {"in its own guard", in_module("view f(n: amount) returns amount when [[f(n)]] > 0 { n }"),
       {"view `f` calls itself" + tail}},
      // The action's call is refused through the view's own errors, not once more at the action.
      {"called from an action",
       in_module("view f(n: amount) returns amount { [[f(n)]] }\naction run() { total = f(1) + f(2) }"),
       {"view `f` calls itself" + tail}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Expected> expected;
    for (const std::string& message : c.messages) expected.push_back({message, help});
    expect_diagnostics(c.source, 441, expected);
  }
}

// The arguments are evaluated once, in the caller, and bound to the view's parameters; the
// view's guard becomes a check inside the caller, not a guard of the caller's own.
TEST(ViewCalls, ACalledViewIsCompiledIntoItsCaller) {
  Lowered lowered = lower_source(in_module(
      "view twice(a: amount) returns amount when a < 100 { a + a }\naction run() { total = twice(m[caller]) }"));
  ASSERT_TRUE(lowered.module.has_value());
  ASSERT_TRUE(lowered.diagnostics.empty()) << describe(lowered.diagnostics);
  const IrFunction& run = function_named(*lowered.module, "run");
  EXPECT_TRUE(run.guards.empty());

  const auto reads = instrs_of(run, Opcode::MapGet);
  ASSERT_EQ(reads.size(), 1u);
  const Value argument = *reads[0]->result;
  const auto sums = instrs_of(run, Opcode::AddChecked);
  ASSERT_EQ(sums.size(), 1u);
  EXPECT_EQ(sums[0]->operands, (std::vector<Value>{argument, argument}));

  const auto checks = instrs_of(run, Opcode::Assert);
  ASSERT_EQ(checks.size(), 1u);
  const auto compares = instrs_of(run, Opcode::Lt);
  ASSERT_EQ(compares.size(), 1u);
  EXPECT_EQ(compares[0]->operands.at(0), argument);
  EXPECT_EQ(checks[0]->operands, std::vector<Value>{*compares[0]->result});
  const auto stores = instrs_of(run, Opcode::SStore);
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0]->operands, std::vector<Value>{*sums[0]->result});
}

// A problem inside a view is the view's own: reported once, at the view, however often it is
// called.
TEST(ViewCalls, AProblemInACalledViewIsReportedOnceAtTheView) {
  Lowered lowered = lower_source(in_module(
      "view mine returns amount only owner { m[caller] }\naction run() { total = mine() + mine() }\n"
      "view both returns amount { mine() * 2 }"));
  ASSERT_TRUE(lowered.module.has_value());
  ASSERT_EQ(lowered.diagnostics.size(), 1u) << describe(lowered.diagnostics);
  EXPECT_EQ(lowered.diagnostics[0].code.value, 421u);
}

// Views calling views twice over, forty levels deep, or each nesting its call deeply: the
// lowering stops with E441 at a call instead of growing without bound or exhausting the stack.
TEST(ViewCalls, CallsOfCallsAreBounded) {
  auto chain = [](int levels, const std::string& open, const std::string& close, bool twice) {
    std::string decls;
    for (int i = 0; i < levels; ++i) {
      const std::string next = "v" + std::to_string(i + 1) + "(a)";
      decls += "view v" + std::to_string(i) + "(a: amount) returns amount { " + open + next +
               (twice ? " + " + next : "") + close + " }\n";
    }
    decls += "view v" + std::to_string(levels) + "(a: amount) returns amount { a + 1 }\n";
    return in_module(decls + "action run() { total = v0(1) }");
  };
  struct Case {
    std::string_view name;
    std::string source;
  };
  const Case cases[] = {
      {"each view calls the next twice", chain(40, "", "", true)},
      {"each call nested in parentheses", chain(12, std::string(80, '('), std::string(80, ')'), false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lowered lowered = lower_source(c.source);
    ASSERT_TRUE(lowered.module.has_value());
    ASSERT_FALSE(lowered.diagnostics.empty());
    for (const Diagnostic& d : lowered.diagnostics) {
      EXPECT_EQ(d.code.value, 441u);
      EXPECT_TRUE(d.message.starts_with("the call of view `v")) << d.message;
    }
  }
}

}  // namespace
}  // namespace zerlinth::lower
