// Each detector through `lint_source`: small programs with the exact findings they produce,
// a positive case next to the negative case that differs from it in one point.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/driver.h"
#include "driver/lint_check.h"
#include "lint_expect.h"
#include "support/annotated.h"

namespace zerlinth::lint {
namespace {

using testing::Expected;
using zerlinth::testing::Annotated;

// One annotated program and the full report it must give. The views point at string literals, so a
// table of cases can be built and passed around without copying the programs.
struct Case {
  std::string_view name;
  std::string_view source;
  // The complete report in the order `lint_source` returns it, not in source order. An empty list
  // means that nothing at all may be reported, so a program must also avoid the findings of
  // detectors the case is not about.
  std::vector<Expected> findings;
};

// A negative case proves nothing unless the program reaches the detectors.
void expect_compiles(const Annotated& source) {
  // A program that fails to compile gets only the source scan, so a case that expects no findings
  // would pass without any detector having run. The variant holds an `IrModule` only when lowering
  // succeeded.
  auto lowered = driver::compile_to_ir(source.text(), diag::SourceId{0});
  EXPECT_TRUE(std::holds_alternative<ir::IrModule>(lowered)) << "the program does not lower to IR";
}

// Runs every case through the same steps: check that it compiles, lint it, compare the report,
// then check severities and help. The failures are non-fatal expectations, so one broken case does
// not hide the results of the next.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // All cases share the assertions below, so without the trace a failure would not tell which
    // program caused it.
    SCOPED_TRACE(c.name);
    // The compile and the lint both read `source.text()`, and the expected ranges come from the
    // same object, so the offsets on both sides of the comparison refer to one text.
    const Annotated source(c.source);
    expect_compiles(source);
    const std::vector<Finding> findings = lint_source(source.text(), diag::SourceId{0});
    // Compares whole lists of lines, so a missing, additional or reordered finding fails, and so
    // does a span that is off by one character.
    EXPECT_EQ(testing::render(findings), testing::render(source, c.findings));
    // The rendered lines hold only code, span and message, so severity and help text need this
    // separate check.
    testing::expect_severities_and_help(findings);
  }
}

// Shared by the C001 cases and compared character by character, including the dash. It is copied
// into a `std::string` at each use because `Expected::message` owns its text.
constexpr std::string_view kAfterTransfer = "state modified after external Transfer — reentrancy risk";

// C001 needs a path from a transfer to a later write, so a write in the opposite branch is not
// reported while one after the join is. The other clauses keep unrelated detectors quiet:
// `@non_reentrant` avoids W003, the `when` condition W303, the `emit` I304 and `@batch_up_to`
// C1100. Dropping one of them from a program changes its expected list.
TEST(Detectors, Reentrancy) {
  // A C001 range covers the stored value, not the whole assignment. In the first program `total =
  // 1` runs before the transfer and carries no mark, `[[2]]` is range 0 and `[[3]]` is range 1. In
  // the last program the value `amt` closes first and is range 0, the transfer is range 1, and
  // range 0 is used twice because the same store gives both C001 and W1102.
  check_cases({
      {"stores after the transfer in its block and in later blocks, none before it",
       R"(module M {
  field total: amount
  event Paid(value: amount)
  @non_reentrant
  action pay(amt: amount) only caller when amt > 0 {
    total = 1
    transfer amt to caller
    total = [[2]]
    if amt > 5 {
      total = [[3]]
    }
    emit Paid(amt)
  }
})",
       {{"C001", std::string(kAfterTransfer), 0}, {"C001", std::string(kAfterTransfer), 1}}},
      {"a transfer in the then-branch, a write in the else-branch",
       R"(module M {
  field total: amount
  event Paid(value: amount)
  @non_reentrant
  action pay(amt: amount) only caller when amt > 0 {
    if amt > 5 {
      transfer amt to caller
    } else {
      total = 0
    }
    emit Paid(amt)
  }
})",
       {}},
      {"a transfer in each branch, a write after the second",
       R"(module M {
  field total: amount
  event Paid(value: amount)
  @non_reentrant
  action pay(amt: amount, a: address, b: address) only caller when amt > 0 {
    if amt > 5 {
      transfer 1 to a
    } else {
      transfer 2 to b
      total = [[0]]
    }
    emit Paid(amt)
  }
})",
       {{"C001", std::string(kAfterTransfer), 0}}},
      {"a write after the join of a branch that transfers",
       R"(module M {
  field total: amount
  event Paid(value: amount)
  @non_reentrant
  action pay(amt: amount) only caller when amt > 0 {
    if amt > 5 {
      transfer amt to caller
    }
    total = [[amt]]
    emit Paid(amt)
  }
})",
       {{"C001", std::string(kAfterTransfer), 0}}},
      {"without non_reentrant: one W003 however many transfers",
       R"(module M {
  event Paid(value: amount)
  [[action pay(amt: amount) only caller when amt > 0 {
    transfer amt to caller
    transfer amt to caller
    emit Paid(amt)
  }]]
})",
       {{"W003", "action `pay` performs an external call without `@non_reentrant`", 0}}},
      {"a transfer in a loop body",
       R"(module M {
  field payees: [address]
  event Paid(value: amount)
  @non_reentrant
  @batch_up_to(10)
  action pay_all(amt: amount) only caller when amt > 0 {
    for each p in payees {
      [[transfer amt to p]]
    }
    emit Paid(amt)
  }
})",
       {{"C002", "Transfer inside a loop — reentrancy amplification risk", 0},
        {"W302", "Transfer inside a loop — partial failure risk", 0}}},
      // The next iteration writes after this iteration's transfer.
      {"a write before the transfer in a loop body",
       R"(module M {
  field payees: [address]
  field paid: amount
  event Paid(value: amount)
  @non_reentrant
  @batch_up_to(10)
  action pay_all(amt: amount) only caller when amt > 0 {
    for each p in payees {
      paid = [[amt]]
      [[transfer amt to p]]
    }
    emit Paid(amt)
  }
})",
       {{"C001", std::string(kAfterTransfer), 0},
        {"C002", "Transfer inside a loop — reentrancy amplification risk", 1},
        {"W302", "Transfer inside a loop — partial failure risk", 1},
        {"W1102", "storage write inside a loop — unbounded gas cost", 0}}},
  });
}

// W1102 serves as the probe for loop detection here: the first two programs write storage in and
// after nested branches but contain no loop, so a check that mistook a merge for a loop header
// would report those writes. The third has a real loop and must report only the write inside it.
TEST(Detectors, LoopsFollowTheControlFlowNotTheBlockOrder) {
  // In the last program `[[v]]` closes before the action around it, so the write is range 0 and
  // the whole action is range 1. C1100 is reported on the action because it has no `@batch_up_to`,
  // and it comes before W1102 although its range has the higher number.
  check_cases({
      {"nested ifs with storage writes",
       R"(module M {
  field total: amount
  action f(a: amount, b: amount) only caller {
    if a > 1 {
      if b > 2 {
        total = 1
      }
      total = 2
    }
    total = 3
  }
})",
       {}},
      {"nested encrypted_whens",
       R"(module M {
  encrypted balance: amount
  action f(amt: amount) only caller {
    encrypted_when balance >= amt {
      encrypted_when balance >= amt {
        balance -= amt
      }
      balance -= amt
    }
    balance -= amt
  }
})",
       {}},
      // The body's blocks come after the loop exit in the block list, but no path leads from
      // the transfer back into the loop: no C001. The transfer after the loop is in no loop.
      {"a loop whose body has an if, then a transfer after the loop",
       R"(module M {
  field total: amount
  field votes: [amount]
  event Paid(value: amount)
  @non_reentrant
  [[action sum(amt: amount) only caller when amt > 0 {
    for each v in votes {
      if v > 2 {
        total += [[v]]
      }
    }
    transfer amt to caller
    emit Paid(amt)
  }]]
})",
       {{"C1100", "function `sum` has an unbounded iteration without `@batch_up_to`", 1},
        {"W1102", "storage write inside a loop — unbounded gas cost", 0}}},
  });
}

// A `when` condition does not count as an access guard for C100, while `only caller` does, and a
// write inside `try_action` counts like any other write. W102 is avoided by `vdf_locked`, and an
// `only owner` action gets W103 in its place.
TEST(Detectors, AccessControl) {
  // Nested marks decide the numbers. In the block value program `by_number` is range 0, the inner
  // `block.timestamp` is 1 and the `by_time` action around it is 2, so C101 uses 0 and 2 while
  // I1202 points at the read itself. In the ownership program the written values are 0 and 2, and
  // the actions `grant` and `hand_over` are 1 and 3.
  check_cases({
      {"a state write guarded only by a condition, next to one with an only guard",
       R"(module M {
  field total: amount
  [[action set(v: amount) when v > 0 {
    total = v
  }]]
  action set_guarded(v: amount) only caller when v > 0 {
    total = v
  }
})",
       {{"C100", "action `set` modifies state with no access guard", 0}}},
      {"a state write only inside a try_action",
       R"(module M {
  field total: amount
  field failures: amount
  [[action set(v: amount) {
    try_action {
      total = v
    } catch _ {
    }
  }]]
  action count(v: amount) only caller {
    try_action {
      total = v
    } catch _ {
      failures += 1
    }
  }
})",
       {{"C100", "action `set` modifies state with no access guard", 0}}},
      {"branches on the block number and on the block timestamp",
       R"(module M {
  field total: amount
  field deadline: time
  [[action by_number() only caller {
    if current_block > 5 {
      total = 1
    }
  }]]
  [[action by_time() only caller {
    if [[block.timestamp]] > deadline {
      total = 2
    }
  }]]
})",
       {{"C101", "block timestamp/number used as authorization condition — miners can manipulate block values", 0},
        {"C101", "block timestamp/number used as authorization condition — miners can manipulate block values", 2},
        {"W1201", "block number used in a conditional branch — timing can be influenced by miners", 0},
        {"I1202", "action `by_time` depends on block timestamp", 1}}},
      {"admin and owner guards, with and without a timelock, and ownership writes",
       R"(module M {
  field admin: address
  field owner: address
  field total: amount
  action locked(d: duration) only admin vdf_locked for d { total = 1 }
  [[action grant() only admin { admin = [[caller]] }]]
  [[action hand_over(next: address) only owner { owner = [[next]] }]]
})",
       {{"W102", "admin action `grant` executes without a timelock", 1},
        {"W103", "action `hand_over` uses `only(owner)` — zero-address owner risk", 3},
        {"I104", "ownership transferred in a single step — new owner not confirmed", 0},
        {"I104", "ownership transferred in a single step — new owner not confirmed", 2}}},
  });
}

// W303 is not satisfied by `only caller`: `burn` has that guard and is still reported, while the
// `when` condition of `pay_checked` removes W303 and, by testing `dest`, C301 as well. Only `pay`
// lacks an event, so I304 appears once.
TEST(Detectors, ExternalCalls) {
  // In the second program the word `function` in the contract declaration gives L003, listed first
  // because source scan findings precede those of the detectors. The call in the loop gives C002
  // but none of W302, W303 or I304, which apply to transfers.
  check_cases({
      {"zero-address recipients, parameters with and without an assertion, missing events",
       R"(module M {
  event Paid(value: amount)
  @non_reentrant
  action burn() only caller {
    [[transfer 1 to zero_address]]
    emit Paid(1)
  }
  @non_reentrant
  action burn_literal() only caller {
    [[transfer 1 to 0x0000000000000000000000000000000000000000]]
    emit Paid(1)
  }
  @non_reentrant
  action pay(dest: address) only caller {
    [[transfer 1 to dest]]
  }
  @non_reentrant
  action pay_checked(dest: address) only caller when dest != zero_address {
    transfer 1 to dest
    emit Paid(1)
  }
})",
       {{"C300", "Transfer destination is the zero address — funds will be burned", 0},
        {"C301", "Transfer to an unvalidated caller-supplied address", 2},
        {"W303", "function `burn` transfers funds without a preceding assertion", 0},
        {"W303", "function `burn_literal` transfers funds without a preceding assertion", 1},
        {"W303", "function `pay` transfers funds without a preceding assertion", 2},
        {"I304", "function `pay` transfers funds without emitting an event", 2}}},
      {"an external call in a loop is reentrant but not a transfer",
       R"(external contract Bank {
  [[function]] pay(address to_whom)
}
module M {
  field payees: [address]
  field bank: address
  @non_reentrant
  @batch_up_to(10)
  action pay_all() only caller {
    for each p in payees {
      [[Bank.at(bank).pay(p)]]
    }
  }
})",
       {{"L003",
         "Solidity `function` is not a Zerlinth keyword. Use `action` for state-mutating functions or `view` for "
         "read-only queries — the type system tracks them separately.",
         0},
        {"C002", "Transfer inside a loop — reentrancy amplification risk", 1}}},
  });
}

// The bound from `@batch_up_to(50)` removes C1100 but not W1102, so a bounded loop with a storage
// write still gives one finding.
TEST(Detectors, Gas) {
  check_cases({
      {"storage writes of a map entry in a bounded loop",
       R"(module M {
  field balances: map<address, amount>
  field holders: [address]
  @batch_up_to(50)
  action reset() only caller {
    for each h in holders {
      balances[h] = [[0]]
    }
  }
})",
       // One write: the entry is written in place, nothing is stored back into the map's slot.
       {{"W1102", "storage write inside a loop — unbounded gas cost", 0}}},
  });
}

// A sum of `additions` + 1 copies of `p`: as many `AddChecked` instructions and nothing else.
// It is balanced, so its nesting stays far below the front end's depth limits.
std::string sum_of(std::size_t additions) {
  // A single `p` needs no addition. Returning here also keeps `additions - 1` below from wrapping
  // around at zero.
  if (additions == 0) return "p";
  // One addition joins the two halves, so the remaining `additions - 1` are shared between them.
  // For 150 that leaves 149, split into 74 and 75, and 74 + 75 + 1 gives 150 again. For 501 the
  // parentheses nest nine deep.
  const std::size_t left = (additions - 1) / 2;
  return "(" + sum_of(left) + " + " + sum_of(additions - 1 - left) + ")";
}

// A count equal to the threshold gives nothing and one more gives the finding, so each limit is
// tested at both values: 150 and 151 for views, 500 and 501 for actions. A view is measured
// against both limits, hence two findings at 501.
TEST(Detectors, InstructionCountThresholdsAreExclusive) {
  struct Row {
    std::string_view name;
    std::string_view kind;  // "view" or "action"
    // The number of additions, which must equal the instruction count in the message. That holds
    // only while the guard, the `let` and the return add no instructions of their own.
    std::size_t count;
    // Listed in reporting order, W1101 before I1103, since the expected findings are built in this
    // order.
    std::vector<std::string_view> codes;
  };
  const Row rows[] = {
      {"view at the view threshold", "view", 150, {}},
      {"view above the view threshold", "view", 151, {"W1101"}},
      {"action at the function threshold", "action", 500, {}},
      {"action above the function threshold", "action", 501, {"I1103"}},
      {"view above both thresholds", "view", 501, {"W1101", "I1103"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The marks enclose the whole declaration, so the only range is 0 and both codes point at it.
    // A view can return the sum, while the action has to bind it with `let`. Any kind other than
    // "view" produces an action.
    const std::string declaration =
        row.kind == "view" ? "[[view f(p: amount) returns amount { " + sum_of(row.count) + " }]]"
                           : "[[action f(p: amount) only caller { let x = " + sum_of(row.count) + " }]]";
    const Annotated source("module M {\n  " + declaration + "\n}");
    expect_compiles(source);
    std::vector<Expected> expected;
    const std::string count = std::to_string(row.count);
    // Each code a row can name needs its own line in this loop; a code without one would add
    // nothing to the expected list. The thresholds are written out in the messages, so changing a
    // limit means changing these texts as well as the rows.
    for (std::string_view code : row.codes) {
      if (code == "W1101") expected.push_back({code, "view `f` has " + count + " instructions (threshold: 150)", 0});
      if (code == "I1103") expected.push_back({code, "function `f` has " + count + " instructions (threshold: 500)", 0});
    }
    EXPECT_EQ(testing::render(lint_source(source.text(), diag::SourceId{0})), testing::render(source, expected));
  }
}

// W1200 looks through one operation only: in `seed` the hashed value is the timestamp plus a day
// and is reported, while in `far_seed` a second addition lies between them and nothing is. I1202
// is given once per action, at the first read, and not for views, which is why `seed` and `age` do
// not get it.
TEST(Detectors, Timestamp) {
  check_cases({
      {"a hash of a value one step from the timestamp, not two",
       R"(module M {
  view seed() returns hash { [[keccak(block.timestamp + 1 days)]] }
  view far_seed() returns hash { keccak((block.timestamp + 1 days) + 1 days) }
})",
       {{"W1200", "block timestamp used in hash/randomness — miners can bias the result", 0}}},
      {"the first read of the time in an action, none in a view",
       R"(module M {
  field opened: time
  action open() only caller {
    opened = [[now]]
    opened = now
  }
  view age() returns duration { now - opened }
})",
       {{"I1202", "action `open` depends on block timestamp", 0}}},
  });
}

// C700 asks for two things, a `MapHas` before the verify and a `MapSet` keyed on the signature
// after it, and its message names only what is absent. `rotate` has neither. `rotate_once` stores
// `used[signature]`, which drops the `MapSet` part from the message but leaves the finding. Both
// ranges cover the hashed message, the first argument of `pq_signed`.
TEST(Detectors, PostQuantumNullifier) {
  check_cases({
      {"a signed action with no nullifier, and one that records the signature",
       R"(module M {
  field used: map<bytes, bool>
  action rotate(next: pq_key, signature: bytes, key: pq_key) only caller
    pq_signed([[keccak(next)]], signature, key)
  {
  }
  action rotate_once(next: pq_key, signature: bytes, key: pq_key) only caller
    pq_signed([[keccak(next)]], signature, key)
  {
    used[signature] = true
  }
})",
       {{"C700",
         "PQ verify without nullifier protection: no nullifier `MapHas` precedes the verify and no `MapSet` keyed on "
         "the signature follows it — replayable signature",
         0},
        {"C700",
         "PQ verify without nullifier protection: no nullifier `MapHas` precedes the verify — replayable signature",
         1}}},
  });
}

// The written phase must be greater than the guarded one: from 2, writing 2 or 1 is reported and
// writing 3 is not. The message has the form `phase == 2` even when the guard is written `2 ==
// phase`. The detector depends on the field name, so the same step backwards on `stage` gives
// nothing.
TEST(Detectors, CeremonyPhaseRegression) {
  check_cases({
      {"writing the guarded phase or an earlier one, in either comparison order; a later one is fine",
       R"(module M {
  field phase: amount
  action stay() only caller when phase == 2 { phase = [[2]] }
  action back() only caller when 2 == phase { phase = [[1]] }
  action advance() only caller when phase == 2 { phase = 3 }
})",
       {{"C801",
         "ceremony phase regression: action expects `phase == 2` then writes `phase = 2` (must be strictly greater)", 0},
        {"C801",
         "ceremony phase regression: action expects `phase == 2` then writes `phase = 1` (must be strictly greater)",
         1}}},
      {"no phase field: nothing",
       R"(module M {
  field stage: amount
  action back() only caller when stage == 2 { stage = 1 }
})",
       {}},
  });
}

}  // namespace
}  // namespace zerlinth::lint
