// `try_action { body } catch _ { handler }` on the EVM: when the body fails (a failed check,
// a `revert_with`, running out of gas) its effects are undone and the handler runs; when it
// succeeds, the locals it assigned keep their new values after the statement. Inside the
// body, `caller` and `msg.value` are the action's. Every expectation is worked out here from
// the program's source, never taken from the compiler's output.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { concat, hex, selector } from './evm/abi.mjs';
import { ALICE, BOB, DEPLOYER, mapSlot } from './evm/chain.mjs';
import { slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const VAULT = {
  source: `module Vault {
  public balances: map<address, amount>
  public prices: [amount]
  public out: amount = 0
  public failures: amount = 0
  public note: amount = 0
  public paid_by: address
  public received: amount = 0
  public titles: [text]
  struct Card {
    label: text
    uses: amount
  }
  cards: map<address, Card>
  error TooMuch(value: amount)
  event Paid(who: address, value: amount)
  event Named(title: text, count: amount)

  action deposit(value: amount) { balances[caller] += value }

  -- Pays out what the balance covers; otherwise the debit is undone and a failure counted.
  action withdraw(value: amount) {
    let paid = 0
    try_action {
      balances[caller] -= value
      paid = value
      paid_by = caller
      emit Paid(caller, value)
    } catch _ {
      failures += 1
    }
    out = paid
  }

  -- A \`revert_with\` in the body: its write and its assignments are undone.
  action guarded(value: amount) {
    let x = 1
    try_action {
      note = value
      x = 2
      if value > 10 { revert_with TooMuch(value) }
      x = x + 3
    } catch _ {
      x = x + 10
    }
    out = x
  }

  -- A try inside a try: the inner failure is handled inside, the outer one outside.
  action nested(a: amount, b: amount) {
    let s = 0
    try_action {
      s += a
      try_action {
        s += b
        note = b
        if b > 5 { revert_with TooMuch(b) }
      } catch _ {
        s += 100
      }
      if a > 5 { revert_with TooMuch(a) }
    } catch _ {
      s += 1000
    }
    out = s
  }

  -- A try in every iteration of a loop, carrying a running sum.
  action sum_small() {
    let s = 0
    let skipped = 0
    for each p in prices {
      try_action {
        if p > 50 { revert_with TooMuch(p) }
        s += p
      } catch _ {
        skipped += 1
      }
    }
    out = s * 1000 + skipped
  }

  -- A body that runs out of gas: the handler still runs with what is left.
  action exhaust() {
    let s = 0
    try_action {
      note = 77
      for each p in prices { s += p }
    } catch _ {
      failures += 1
    }
    out = s
  }

  -- Texts and lists of the action are read inside the body; a long title fails the body.
  action name_all(title: text, first: amount) {
    let n = 0
    let extra = [first, 2, 3]
    try_action {
      if title.len > 40 { revert_with TooMuch(title.len) }
      append titles { value: title }
      n = extra.len * 100 + extra[0]
      emit Named(title, extra.len)
    } catch _ {
      failures += 1
    }
    out = n
  }

  -- A text read from a member of a map entry goes into the body.
  action card(label: text) {
    cards[caller].label = label
    let known = cards[caller].label
    try_action {
      append titles { value: known }
    } catch _ {
      failures += 1
    }
  }

  -- The call value read inside the body is the action's.
  action pay() {
    try_action {
      received += msg.value
    } catch _ {
      failures += 1
    }
  }
}
`,
};

// The selectors the runtime dispatches on (PUSH4 <selector> EQ), in code order.
function dispatchedSelectors(runtime) {
  const found = [];
  const code = runtime.replace(/^0x/, '');
  for (let i = 0; i + 12 <= code.length; i += 2) {
    if (code.slice(i, i + 2) === '63' && code.slice(i + 10, i + 12) === '14') found.push(code.slice(i + 2, i + 10));
  }
  return found;
}

describe('try_action', () => {
  executionTest('a failed body is undone and the handler runs; a successful one keeps its effects', VAULT, async (s) => {
    const balances = slotOf(s.artifacts.layout, 'balances');
    const out = slotOf(s.artifacts.layout, 'out');
    const failures = slotOf(s.artifacts.layout, 'failures');
    const paidBy = slotOf(s.artifacts.layout, 'paid_by');
    await s.ok('deposit', [100n], { from: ALICE });

    // Covered: the debit holds, `paid` keeps its new value, `caller` inside is ALICE.
    const covered = await s.ok('withdraw', [30n], { from: ALICE });
    assert.deepEqual(covered.events, [{ name: 'Paid', args: [ALICE, 30n] }]);
    assert.equal(await s.storage(mapSlot(balances, ALICE)), 70n);
    assert.equal(await s.storage(out), 30n);
    assert.equal(await s.storage(paidBy), BigInt(ALICE));
    assert.equal(await s.storage(failures), 0n);

    // Not covered: the checked subtraction fails, nothing of the body stays (no event, no
    // debit, `paid_by` unchanged), `paid` is still 0 and the handler counts the failure.
    const refused = await s.ok('withdraw', [71n], { from: BOB });
    assert.deepEqual(refused.events, []);
    assert.equal(await s.storage(mapSlot(balances, BOB)), 0n);
    assert.equal(await s.storage(out), 0n);
    assert.equal(await s.storage(paidBy), BigInt(ALICE));
    assert.equal(await s.storage(failures), 1n);
    await s.ok('withdraw', [71n], { from: ALICE });
    assert.equal(await s.storage(mapSlot(balances, ALICE)), 70n);
    assert.equal(await s.storage(failures), 2n);
  });

  executionTest('revert_with in the body, nested tries and tries in a loop', VAULT, async (s) => {
    const out = slotOf(s.artifacts.layout, 'out');
    const note = slotOf(s.artifacts.layout, 'note');
    // guarded: x = 2 + 3 when value <= 10; otherwise the handler sees x = 1 and adds 10.
    const rows = [
      [4n, 5n, 4n],
      [10n, 5n, 10n],
      [11n, 11n, 10n],
    ];
    for (const [value, x, noted] of rows) {
      await s.ok('guarded', [value]);
      assert.equal(await s.storage(out), x, `guarded(${value})`);
      assert.equal(await s.storage(note), noted, `note after guarded(${value})`);
    }

    // nested(a, b): the inner body adds b and notes it (both undone when b > 5, then +100);
    // the outer body adds a (all of it undone when a > 5, then +1000). `note` keeps the last
    // b noted by a body that was not undone.
    const nested = [
      [1n, 2n, 3n, 2n],
      [1n, 9n, 101n, 2n],
      [9n, 2n, 1000n, 2n],
      [9n, 9n, 1000n, 2n],
      [3n, 4n, 7n, 4n],
    ];
    for (const [a, b, sum, noted] of nested) {
      await s.ok('nested', [a, b]);
      assert.equal(await s.storage(out), sum, `nested(${a}, ${b})`);
      assert.equal(await s.storage(note), noted, `note after nested(${a}, ${b})`);
    }

    // sum_small: the elements up to 50 are summed, the others skipped.
    const prices = slotOf(s.artifacts.layout, 'prices');
    const values = [10n, 60n, 20n, 51n, 50n];
    await s.chain.setStorage(s.address, prices, BigInt(values.length));
    const { listElementSlot } = await import('./evm/chain.mjs');
    for (const [i, v] of values.entries()) await s.chain.setStorage(s.address, listElementSlot(prices, i), v);
    await s.ok('sum_small');
    assert.equal(await s.storage(out), 80n * 1000n + 2n);
  });

  executionTest('texts and lists of the action are read inside the body', VAULT, async (s) => {
    const out = slotOf(s.artifacts.layout, 'out');
    const failures = slotOf(s.artifacts.layout, 'failures');
    const named = await s.ok('name_all', ['Zoë’s first title', 9n]);
    assert.deepEqual(named.events, [{ name: 'Named', args: ['Zoë’s first title', 3n] }]);
    assert.equal(await s.storage(out), 3n * 100n + 9n);
    assert.equal(await s.view('titles', [0n]), 'Zoë’s first title');
    // A title of more than 40 bytes fails the body: nothing appended, no event, `n` stays 0.
    const long = 'a title well over forty bytes, so the body fails';
    const refused = await s.ok('name_all', [long, 1n]);
    assert.deepEqual(refused.events, []);
    assert.equal(await s.storage(out), 0n);
    assert.equal(await s.storage(failures), 1n);
    await s.reverts('titles', [1n], '');
    await s.ok('card', ['a card'], { from: BOB });
    assert.equal(await s.view('titles', [1n]), 'a card');
  });

  executionTest('a body that runs out of gas is undone and the handler runs', VAULT, async (s) => {
    const prices = slotOf(s.artifacts.layout, 'prices');
    // A list far too long to walk: the body runs out of gas inside the loop.
    await s.chain.setStorage(s.address, prices, 1n << 40n);
    await s.ok('exhaust');
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'note')), 0n);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'failures')), 1n);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'out')), 0n);
  });

  executionTest('the call value inside the body is the action’s', VAULT, async (s) => {
    await s.ok('pay', [], { value: 25n, from: ALICE });
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'received')), 25n);
    assert.equal(await s.chain.balance(s.address), 25n);
  });

  executionTest('the bodies’ entries refuse every caller but the contract', VAULT, async (s) => {
    const abiSelectors = new Set(
      s.artifacts.abi.filter((e) => e.type === 'function').map((e) => hex(selector(`${e.name}(${e.inputs.map((i) => i.type).join(',')})`))),
    );
    const hidden = dispatchedSelectors(s.artifacts.runtime).filter((sel) => !abiSelectors.has(sel));
    // One entry per `try_action` in the program (`nested` has two), none of them in the ABI.
    assert.equal(hidden.length, 9, `hidden entries: ${hidden.join(', ')}`);
    const out = slotOf(s.artifacts.layout, 'out');
    const failures = slotOf(s.artifacts.layout, 'failures');
    await s.ok('deposit', [5n], { from: ALICE });
    for (const sel of hidden) {
      // The caller argument names ALICE, the words after it are generous.
      const args = new Uint8Array(32 * 8);
      args.set(Buffer.from(ALICE.slice(2), 'hex'), 12);
      for (const from of [ALICE, DEPLOYER]) {
        const result = await s.contract.callData(concat(Buffer.from(sel, 'hex'), args), { from });
        assert.equal(result.ok, false, `the entry ${sel} accepted a call from ${from}`);
      }
    }
    assert.equal(await s.storage(out), 0n);
    assert.equal(await s.storage(failures), 0n);
    assert.equal(await s.storage(mapSlot(slotOf(s.artifacts.layout, 'balances'), ALICE)), 5n);
  });
});
