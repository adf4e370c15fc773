// Mismatches the differential tests found, each kept as a named program: the interpreter and
// both builds on the EVM must agree on every call (status, return and revert data, logs and
// the storage the interpreter touched).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';
import { ALICE, BOB, DEPLOYER } from './evm/chain.mjs';
import { checkSource, report } from './diff/execute.mjs';
import { ABI_TYPES, START_TIME } from './diff/generate.mjs';
import { fixture } from './evm/compiler.mjs';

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
    name: '`||` in a guard does not evaluate its right side when the left one holds',
    source: `module Diff {
  public items: [amount]
  public flag: bool
  event Ran(d: duration)
  action run()
    given flag != true || items[2] != 1
  {
    emit Ran(6 weeks)
  }
}
`,
    calls: calls(['run', [], ALICE]),
  },
  {
    name: 'negating a non-zero amount reverts',
    source: `module Diff {
  public out: amount
  action run(p: amount) {
    out = -p
  }
}
`,
    calls: calls(['run', [['amount', 3]]], ['run', [['amount', 0]]]),
  },
  {
    name: '`only` naming an address field lets that address in',
    source: `module Diff {
  public keeper: address = 0xb0b0000000000000000000000000000000000003
  public n: amount
  action run() only keeper { n = 2 }
}
`,
    calls: calls(['run', [], BOB], ['run', [], ALICE]),
  },
];

describe('differential regressions', () => {
  for (const row of REGRESSIONS) {
    test(row.name, async () => {
      const r = await checkSource(row.source, row.calls);
      assert.equal(r.kind, 'ok', r.kind === 'mismatch' ? report(r, row.calls) : r.message);
    });
  }
});

// The control-flow fixture, whose expectations meaning.test.mjs writes from the source: the
// interpreter and both builds agree on every call that needs no storage set from outside and
// no `only owner` guard, which the interpreter does not model.
test('the control-flow fixture agrees with the interpreter', async () => {
  const source = fs.readFileSync(fixture('meaning.zl'), 'utf8');
  const run = calls(
    ['pick', [['bool', 0]]], ['pick', [['bool', 1]]], ['pick_else', [['bool', 0]]], ['pick_else', [['bool', 1]]],
    ['pick_both', [['bool', 1], ['amount', 7], ['amount', 9]]], ['pick_both', [['bool', 0], ['amount', 7], ['amount', 9]]],
    ['grade', [['amount', 95]]], ['grade', [['amount', 75]]], ['grade', [['amount', 55]]], ['grade', [['amount', 10]]],
    ['choose', [['bool', 1]]], ['choose', [['bool', 0]]], ['total'], ['highest'], ['swap_sum'],
    ['pay', [['amount', 50]]], ['pay', [['amount', 7]]], ['negate', [['amount', 0]]], ['negate', [['amount', 5]]],
  );
  const r = await checkSource(source, run);
  assert.equal(r.kind, 'ok', r.kind === 'mismatch' ? report(r, run) : r.message);
});

// The built-in math functions: the interpreter computes them its own way (pow left to right
// over the exponent's bits, sqrt bit by bit) and must agree with both builds, overflows included.
test('min, max, abs, pow and sqrt agree with the interpreter', async () => {
  const source = `module Diff {
  public out: amount
  action run(a: amount, b: amount) { out = max(a, b) - min(a, b) + abs(a) * 0 }
  action power(a: amount, n: amount) { out = Math.pow(a, n) + pow(0, 0) - 1 }
  action root(a: amount) { out = sqrt(a) + Math.sqrt(a / 3) }
}
`;
  const MAX = (1n << 256n) - 1n;
  const run = calls(
    ['run', [['amount', 3], ['amount', 9]]], ['run', [['amount', MAX], ['amount', 0]]], ['run', [['amount', 4], ['amount', 4]]],
    ['power', [['amount', 2], ['amount', 255]]], ['power', [['amount', 2], ['amount', 256]]], ['power', [['amount', 0], ['amount', 0]]],
    ['power', [['amount', 3], ['amount', 161]]], ['power', [['amount', 3], ['amount', 162]]], ['power', [['amount', MAX], ['amount', 1]]],
    ['power', [['amount', 1], ['amount', MAX]]], ['power', [['amount', (1n << 128n)], ['amount', 2]]],
    ['root', [['amount', 0]]], ['root', [['amount', 1]]], ['root', [['amount', 99]]], ['root', [['amount', MAX]]],
    ['root', [['amount', (1n << 254n) - 1n]]],
  );
  const r = await checkSource(source, run);
  assert.equal(r.kind, 'ok', r.kind === 'mismatch' ? report(r, run) : r.message);
});
