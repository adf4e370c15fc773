// The standard library's functions compute what they say. Expected values come from the
// test's own BigInt arithmetic, never from the compiler's output.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { executionTest } from './evm/scenario.mjs';

const MAX = (1n << 256n) - 1n;

const MATH = {
  source: `module Mathy {
  public kept: amount
  view larger(a: amount, b: amount) returns amount { max(a, b) }
  view smaller(a: amount, b: amount) returns amount { min(a, b) }
  view absolute(a: amount) returns amount { abs(a) }
  view larger_by_module(a: amount, b: amount) returns amount { Math.max(a, b) }
  view smaller_by_module(a: amount, b: amount) returns amount { Math.min(a, b) }
  -- A running cap as a user writes it: the stored value never passes the limit.
  action keep(v: amount, limit: amount) { kept = min(max(kept, v), limit) }
}
`,
};

const PAIRS = [
  [0n, 0n],
  [0n, 1n],
  [1n, 0n],
  [7n, 7n],
  [MAX, 0n],
  [5n, MAX],
  [MAX - 1n, MAX],
];

describe('min, max and abs, built in and from Math', () => {
  executionTest('over amounts at the edges', MATH, async (s) => {
    for (const [a, b] of PAIRS) {
      assert.equal(await s.view('larger', [a, b]), a > b ? a : b, `max(${a}, ${b})`);
      assert.equal(await s.view('smaller', [a, b]), a < b ? a : b, `min(${a}, ${b})`);
      assert.equal(await s.view('larger_by_module', [a, b]), a > b ? a : b, `Math.max(${a}, ${b})`);
      assert.equal(await s.view('smaller_by_module', [a, b]), a < b ? a : b, `Math.min(${a}, ${b})`);
    }
    for (const a of [0n, 1n, MAX]) assert.equal(await s.view('absolute', [a]), a, `abs(${a})`);
  });

  executionTest('nested in an action that caps a stored value', MATH, async (s) => {
    let kept = 0n;
    for (const [v, limit] of [[5n, 10n], [3n, 10n], [50n, 10n], [50n, 100n], [0n, 20n]]) {
      await s.ok('keep', [v, limit]);
      const larger = kept > v ? kept : v;
      kept = larger < limit ? larger : limit;
      assert.equal(await s.view('kept'), kept, `keep(${v}, ${limit})`);
    }
  });
});
