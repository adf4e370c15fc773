// Mismatches the differential tests found, each kept as a named program: the interpreter and
// both builds on the EVM must agree on every call (status, return and revert data, logs and
// the storage the interpreter touched).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { ALICE, DEPLOYER } from './evm/chain.mjs';
import { checkSource, report } from './diff/execute.mjs';
import { ABI_TYPES, START_TIME } from './diff/generate.mjs';

// The fixes of the lowering's control flow (locals across branches, code after a revert,
// negation) are under way on another branch.
const PENDING_CONTROL_FLOW = 'pending: the lowering keeps locals across branches, ends a call at `revert_with` and checks negation once the control-flow rework lands';

// [function, [[type, value]...], caller]
function calls(...list) {
  return list.map(([fn, args = [], caller = DEPLOYER], i) => ({
    function: fn,
    types: args.map(([t]) => ABI_TYPES[t]),
    args: args.map(([, v]) => BigInt(v)),
    caller,
    time: START_TIME + BigInt(1 + i),
  }));
}

const REGRESSIONS = [
  {
    name: 'a local assigned in an arm that is not taken keeps its earlier value',
    todo: PENDING_CONTROL_FLOW,
    source: `module Diff {
  public out: amount
  public flag: bool
  action run() {
    let v = 3 + out
    if flag {
      v = v * v
    }
    out = 7 * v
  }
}
`,
    calls: calls(['run']),
  },
  {
    name: 'a bool local assigned in an arm that is not taken decides a later branch',
    todo: PENDING_CONTROL_FLOW,
    source: `module Diff {
  public items: [amount]
  action run(p: amount) {
    let t = now
    let ready = p >= 100
    ready = t >= t
    if t != t {
      ready = false
    }
    if ready {
    } else {
      items[items.len] = p
    }
  }
}
`,
    calls: calls(['run', [['amount', 10]], ALICE]),
  },
  {
    name: 'statements after `revert_with` in the same block do not cancel the revert',
    todo: PENDING_CONTROL_FLOW,
    source: `module Diff {
  error Stop(d: duration)
  action run() {
    let who = caller
    revert_with Stop(1 weeks - 4 hours)
    who = if true { who } else { who }
  }
}
`,
    calls: calls(['run', [], ALICE]),
  },
  {
    name: '`revert_with` inside a loop body ends the call',
    todo: PENDING_CONTROL_FLOW,
    source: `module Diff {
  public items: [amount]
  error Stop()
  action add(v: amount) { append items { value: v } }
  action run() {
    for each it in items {
      revert_with Stop
      for each other in items {
      }
    }
  }
}
`,
    calls: calls(['add', [['amount', 1]]], ['run']),
  },
  {
    name: 'negating a non-zero constant amount reverts',
    todo: PENDING_CONTROL_FLOW,
    source: `module Diff {
  public out: amount
  action run() {
    out = -3
  }
}
`,
    calls: calls(['run']),
  },
];

describe('differential regressions', () => {
  for (const row of REGRESSIONS) {
    test(row.name, { todo: row.todo }, async () => {
      const r = await checkSource(row.source, row.calls);
      assert.equal(r.kind, 'ok', r.kind === 'mismatch' ? report(r, row.calls) : r.message);
    });
  }
});
