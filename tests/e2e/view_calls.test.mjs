// Views called inside the contract, run on the EVM: a token whose transfer charges the fee
// its public view computes, views calling views, a view in a loop, a view over texts, a
// guarded view whose failing guard reverts the whole action, the same view twice in one
// expression and nested in its own argument, and locals named like the view's parameters.
// Every expectation is worked out here from the program's source, never taken from the
// compiler's output.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { ALICE, BOB, DEPLOYER, listElementSlot, mapSlot } from './evm/chain.mjs';
import { slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const MAX = (1n << 256n) - 1n;

const FEE_TOKEN = {
  source: `module FeeToken {
  public balances: map<address, amount>
  public collected: amount = 0
  public rate: amount = 3

  -- The fee in percent of the value, rounded down.
  view fee_of(value: amount) returns amount { value * rate / 100 }

  action mint(value: amount) only deployer { balances[caller] += value }

  action send(receiver: address, value: amount) given balances[caller] >= value {
    let fee = fee_of(value)
    balances[caller] -= value
    balances[receiver] += value - fee
    collected += fee
  }
}
`,
};

const DESK = {
  source: `module Desk {
  public prices: [amount]
  public out: amount = 0
  public limit: amount = 500
  public open: bool = true
  public title: text = ""

  -- A conditional in place of early returns.
  view tier_of(value: amount) returns amount { if value >= 1000 { 3 } else { if value >= 100 { 2 } else { 1 } } }
  view weight_of(value: amount) returns amount { tier_of(value) * 10 + value % 7 }
  view capped(value: amount) returns amount when value <= limit { value * 2 }
  view while_open(value: amount) returns amount given open { value + 1 }
  view triple(x: amount) returns amount { x * 3 }
  view greet(name: text) returns text { "hi " ++ name }

  action tiers() {
    let s = 0
    for each p in prices { s += tier_of(p) }
    out = s
  }
  action capped_sum() {
    let s = 0
    for each p in prices { s += capped(p) }
    out = s
  }
  action weigh(value: amount) { out = weight_of(value) }
  action pair(a: amount, b: amount) { out = weight_of(a) * 1000 + weight_of(b) }
  action capped_plus_one(value: amount) { out = capped(value) + 1 }
  action bump(value: amount) { out = while_open(value) }
  action close() only deployer { open = false }
  action sum_of_two() { out = triple(1) + triple(2) }
  action nested(x: amount) { out = triple(triple(x)) }
  action set_title(name: text) { title = greet(name) ++ "!" }
  action shadowed(v: amount) {
    let x = v
    let y = triple(x + 1)
    x += 1
    out = x * 100 + y
  }
}
`,
};

// The list field `prices` holding `values`, written straight into storage: its length in its
// slot, the elements from the hash of the slot on.
async function setPrices(s, values) {
  const slot = slotOf(s.artifacts.layout, 'prices');
  await s.chain.setStorage(s.address, slot, BigInt(values.length));
  for (const [i, value] of values.entries()) await s.chain.setStorage(s.address, listElementSlot(slot, i), value);
}

describe('views called inside the contract', () => {
  executionTest('a transfer charges the fee its public view computes', FEE_TOKEN, async (s) => {
    const balances = slotOf(s.artifacts.layout, 'balances');
    const collected = slotOf(s.artifacts.layout, 'collected');
    await s.ok('mint', [1000n]);
    // (value, fee = value * 3 / 100 rounded down)
    const rows = [
      [250n, 7n],
      [33n, 0n],
      [100n, 3n],
    ];
    let sender = 1000n;
    let received = 0n;
    let fees = 0n;
    for (const [value, fee] of rows) {
      assert.equal(await s.view('fee_of', [value]), fee, `fee_of(${value}) from outside`);
      await s.ok('send', [ALICE, value]);
      sender -= value;
      received += value - fee;
      fees += fee;
      assert.equal(await s.storage(mapSlot(balances, DEPLOYER)), sender);
      assert.equal(await s.storage(mapSlot(balances, ALICE)), received, `ALICE after sending ${value}`);
      assert.equal(await s.storage(collected), fees, `fees after sending ${value}`);
    }
    // The fee's multiplication is checked from outside and inside alike.
    await s.reverts('fee_of', [MAX], '');
    await s.reverts('send', [BOB, MAX], '');
    assert.equal(await s.storage(collected), fees);
  });

  executionTest('views in loops, views calling views, the same view twice and nested', DESK, async (s) => {
    const out = slotOf(s.artifacts.layout, 'out');
    // tier_of: 1 below 100, 2 from 100, 3 from 1000.
    await setPrices(s, [50n, 150n, 5000n, 100n, 99n, 1000n]);
    await s.ok('tiers');
    assert.equal(await s.storage(out), 1n + 2n + 3n + 2n + 1n + 3n);

    // weight_of(v) = tier_of(v) * 10 + v % 7, from outside and inside.
    const weights = [
      [150n, 20n + 3n],
      [5000n, 30n + 2n],
      [6n, 10n + 6n],
    ];
    for (const [value, weight] of weights) {
      assert.equal(await s.view('weight_of', [value]), weight, `weight_of(${value})`);
      await s.ok('weigh', [value]);
      assert.equal(await s.storage(out), weight, `weigh(${value})`);
    }
    await s.ok('pair', [150n, 5000n]);
    assert.equal(await s.storage(out), 23n * 1000n + 32n);

    // triple(1) + triple(2); triple(triple(4)).
    await s.ok('sum_of_two');
    assert.equal(await s.storage(out), 3n + 6n);
    await s.ok('nested', [4n]);
    assert.equal(await s.storage(out), 36n);
    // The caller's `x` is its own: 5 after `x += 1`, and triple(5) = 15.
    await s.ok('shadowed', [4n]);
    assert.equal(await s.storage(out), 5n * 100n + 15n);

    // A text in and out of a view: "hi " ++ name, then "!".
    assert.equal(await s.view('greet', ['Zoë']), 'hi Zoë');
    await s.ok('set_title', ['Zoë']);
    assert.equal(await s.view('title'), 'hi Zoë!');
  });

  executionTest("a view's guards are checked when an action calls it", DESK, async (s) => {
    const out = slotOf(s.artifacts.layout, 'out');
    // capped: `when value <= limit` with limit 500.
    await s.ok('capped_plus_one', [500n]);
    assert.equal(await s.storage(out), 1001n);
    await s.reverts('capped_plus_one', [501n], '');
    await s.reverts('capped', [501n], '');
    assert.equal(await s.storage(out), 1001n);

    // A failing guard on one element of the loop reverts the whole action.
    await setPrices(s, [100n, 200n]);
    await s.ok('capped_sum');
    assert.equal(await s.storage(out), 600n);
    await setPrices(s, [100n, 900n, 200n]);
    await s.reverts('capped_sum', [], '');
    assert.equal(await s.storage(out), 600n);

    // while_open: `given open`.
    await s.ok('bump', [7n]);
    assert.equal(await s.storage(out), 8n);
    await s.ok('close');
    await s.reverts('bump', [9n], '');
    await s.reverts('while_open', [9n], '');
    assert.equal(await s.storage(out), 8n);
  });
});
