// `encrypted_when` on the mock chain, where a ciphertext handle stands for its plaintext and
// `FheSelect` picks by the condition. Both arms always run; the condition chooses every stored
// value and every local they assign, so state changes exactly as if only the chosen arm had
// run. What a choice of values cannot express is refused (E442) at the statement. Every
// expectation comes from the program's meaning.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { check, checkSource, report } from './diff/execute.mjs';
import { callsFor, generateProgram, render, START_TIME } from './diff/generate.mjs';
import { ALICE, BOB, DEPLOYER, mapSlot } from './evm/chain.mjs';
import { build, BUILDS, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const CONFIDENTIAL = {
  source: `module Confidential {
  bal: map<address, encrypted amount>
  misses: map<address, encrypted amount>
  level: encrypted amount
  total: encrypted amount
  last: encrypted amount
  paid: encrypted amount

  action deposit(v: encrypted amount) { bal[caller] += v }

  -- Moves v only when the balance covers it.
  action send(r: address, v: encrypted amount) {
    encrypted_when bal[caller] >= v {
      bal[caller] -= v
      bal[r] += v
    }
  }

  -- Two arms, and \`!\` of an encrypted comparison.
  action pay(v: encrypted amount) {
    encrypted_when !(bal[caller] < v) {
      bal[caller] -= v
    } otherwise {
      misses[caller] += 1
    }
  }

  -- Nested: 1 below 100, 2 from 100, 3 from 1000.
  action rank(v: encrypted amount) {
    encrypted_when v >= 100 {
      encrypted_when v >= 1000 { level = 3 } otherwise { level = 2 }
    } otherwise {
      level = 1
    }
  }

  -- A local assigned in both arms and used after the statement; a read of a field in an arm
  -- sees the arm's own write.
  action add(v: encrypted amount) {
    let fee = encrypted(1)
    encrypted_when v >= 10 {
      total += v
      last = total
      fee = v * 2
    } otherwise {
      fee = v
    }
    paid += fee
  }

  -- A local the arm does not assign keeps its value.
  action keep(v: encrypted amount) {
    let fee = v
    encrypted_when v >= 10 {
      total += v
    }
    paid = fee
  }

  -- Both arms, nested in another, give the local the same value: it holds after both.
  action same(v: encrypted amount) {
    let fee = encrypted(1)
    encrypted_when total >= 0 {
      encrypted_when v >= 10 { fee = v } otherwise { fee = v }
    }
    paid = fee
  }
}
`,
};

// The plaintext behind the handle in a storage slot (an unwritten slot is 0).
async function plain(s, slot) {
  return s.mock.decrypt(await s.storage(slot));
}

function useHandles(s) {
  const mock = s.mock;
  s.normalize = (v) => (typeof v === 'bigint' && v !== 0n && mock.plaintexts.has(v) ? `enc(${mock.decrypt(v)})` : v);
}

// The names of the encrypted operations a call made, in order.
async function fheCallsOf(s, run) {
  const before = s.mock.calls.length;
  await run();
  return s.mock.calls.slice(before).map((c) => c.name).filter((name) => name.startsWith('Fhe'));
}

describe('encrypted_when by selection', () => {
  executionTest('the transfer moves the amount only when the balance covers it', CONFIDENTIAL, async (s) => {
    useHandles(s);
    const bal = slotOf(s.artifacts.layout, 'bal');
    const balance = (who) => plain(s, mapSlot(bal, who));
    await s.ok('deposit', [s.mock.encrypt(100n)], { from: ALICE });

    await s.ok('send', [BOB, s.mock.encrypt(30n)], { from: ALICE });
    assert.deepEqual([await balance(ALICE), await balance(BOB)], [70n, 30n], 'covered: moved');

    await s.ok('send', [BOB, s.mock.encrypt(71n)], { from: ALICE });
    assert.deepEqual([await balance(ALICE), await balance(BOB)], [70n, 30n], 'not covered: both unchanged');

    await s.ok('send', [BOB, s.mock.encrypt(70n)], { from: ALICE });
    assert.deepEqual([await balance(ALICE), await balance(BOB)], [0n, 100n], 'exactly covered: moved');

    // To oneself both writes hit the same entry: the balance is what it was, covered or not.
    await s.ok('send', [BOB, s.mock.encrypt(40n)], { from: BOB });
    assert.equal(await balance(BOB), 100n);
    await s.ok('send', [BOB, s.mock.encrypt(500n)], { from: BOB });
    assert.equal(await balance(BOB), 100n);
  });

  executionTest('an otherwise arm writes only when the condition fails', CONFIDENTIAL, async (s) => {
    useHandles(s);
    const bal = slotOf(s.artifacts.layout, 'bal');
    const misses = slotOf(s.artifacts.layout, 'misses');
    await s.ok('deposit', [s.mock.encrypt(50n)], { from: ALICE });
    // [amount, balance after, misses after]
    const rows = [
      [20n, 30n, 0n],
      [31n, 30n, 1n],
      [30n, 0n, 1n],
      [1n, 0n, 2n],
    ];
    for (const [amount, balance, missed] of rows) {
      await s.ok('pay', [s.mock.encrypt(amount)], { from: ALICE });
      assert.equal(await plain(s, mapSlot(bal, ALICE)), balance, `balance after paying ${amount}`);
      assert.equal(await plain(s, mapSlot(misses, ALICE)), missed, `misses after paying ${amount}`);
    }
  });

  executionTest('nested encrypted_when statements choose by both conditions', CONFIDENTIAL, async (s) => {
    useHandles(s);
    const level = slotOf(s.artifacts.layout, 'level');
    for (const [v, expected] of [[5n, 1n], [100n, 2n], [999n, 2n], [1000n, 3n], [99n, 1n], [5000n, 3n]]) {
      await s.ok('rank', [s.mock.encrypt(v)]);
      assert.equal(await plain(s, level), expected, `rank(${v})`);
    }
  });

  executionTest('a local assigned in an arm holds the chosen arm\'s value after the statement', CONFIDENTIAL, async (s) => {
    useHandles(s);
    const slot = (name) => slotOf(s.artifacts.layout, name);
    // [v, total, last, paid]: fee is 2v from 10 on, v below.
    const rows = [
      [50n, 50n, 50n, 100n],
      [5n, 50n, 50n, 105n],
      [20n, 70n, 70n, 145n],
    ];
    for (const [v, total, last, paid] of rows) {
      await s.ok('add', [s.mock.encrypt(v)]);
      assert.equal(await plain(s, slot('total')), total, `total after add(${v})`);
      assert.equal(await plain(s, slot('last')), last, `last after add(${v})`);
      assert.equal(await plain(s, slot('paid')), paid, `paid after add(${v})`);
    }
    await s.ok('keep', [s.mock.encrypt(3n)]);
    assert.equal(await plain(s, slot('paid')), 3n, 'an arm that does not assign the local leaves it');
    assert.equal(await plain(s, slot('total')), 70n);
    for (const v of [4n, 12n]) {
      await s.ok('same', [s.mock.encrypt(v)]);
      assert.equal(await plain(s, slot('paid')), v, `both arms give the local v = ${v}`);
    }
  });

  executionTest('one selection for each write and each assigned local', CONFIDENTIAL, async (s) => {
    await s.ok('deposit', [s.mock.encrypt(10n)], { from: ALICE });
    const send = await fheCallsOf(s, () => s.ok('send', [BOB, s.mock.encrypt(3n)], { from: ALICE }));
    assert.deepEqual(send, ['FheCmpGe', 'FheSub', 'FheSelect', 'FheAdd', 'FheSelect']);
    // Two arms, one write each.
    const pay = await fheCallsOf(s, () => s.ok('pay', [s.mock.encrypt(3n)], { from: ALICE }));
    assert.equal(pay.filter((name) => name === 'FheSelect').length, 2, pay.join(' '));
    // Two writes and one local.
    const add = await fheCallsOf(s, () => s.ok('add', [s.mock.encrypt(30n)]));
    assert.equal(add.filter((name) => name === 'FheSelect').length, 3, add.join(' '));
  });
});

// A program whose one `encrypted_when` arm holds `statement`, on line 19.
function refusedProgram(statement, before = '') {
  return `external contract Bank {
  function poke(address target)
}

module Refused {
  struct Entry {
    holder: address
  }
  entries: [Entry]
  bal: map<address, encrypted amount>
  public count: amount
  xs: [amount]
  lists: map<address, [encrypted amount]>
  event Sent(dest: address)
  error Nope()
  action act(r: address, v: encrypted amount, n: amount) {
    let k = 1${before}
    encrypted_when bal[caller] >= v {
      ${statement}
    }
  }
}
`;
}
const ARM_LINE = 19;

describe('what selection cannot express is refused', () => {
  test('each refused statement is E442 at its line, optimized and -O0', () => {
    const cases = [
      ['an emit', 'emit Sent(r)', /`emit` cannot depend on the condition of `encrypted_when`/],
      ['a transfer', 'transfer n to r', /`transfer` cannot depend/],
      ['an external call', 'Bank.at(r).poke(r)', /a call of the external function `poke\(address\)` cannot depend/],
      ['a revert_with', 'revert_with Nope()', /`revert_with` cannot depend/],
      ['an append', 'append entries { holder: r }', /`append` cannot depend/],
      ['a plaintext field', 'count = n', /assignment to the plaintext field `count`/],
      ['a plaintext local', 'k = 2', /assignment to the plaintext local `k`/],
      ['checked arithmetic', 'let w = n + 1', /`\+` on plaintext values can revert/],
      ['a division', 'let q = n / 2', /`\/` can revert/],
      ['a list index', 'let x = xs[n]', /an index into a list can revert/],
      ['a map of lists', 'lists[r][0] = v', /an index into a list can revert/],
    ];
    for (const [name, statement, text] of cases) {
      for (const { label, flags } of BUILDS) {
        const out = build({ source: refusedProgram(statement) }, flags);
        const what = `${name} (${label}): ${out.stdout}`;
        assert.equal(out.status, 1, what);
        const errors = [...out.stdout.matchAll(/^error\[(E\d+)\]: (.*)\n\s*--> [^:]+:(\d+):/gm)];
        assert.deepEqual(errors.map((m) => [m[1], Number(m[3])]), [['E442', ARM_LINE]], what);
        assert.match(errors[0][2], text, what);
        assert.deepEqual(out.files, [], what);
      }
    }
  });

  test('the same statements compile outside the arm, and in an arm on a plaintext condition', () => {
    for (const statement of ['emit Sent(r)', 'count = n', 'let w = n + 1', 'let x = xs[n]']) {
      const outside = refusedProgram('bal[r] += v', `\n    ${statement}`);
      const plain = refusedProgram(statement).replace('encrypted_when bal[caller] >= v', 'encrypted_when n > 2');
      for (const source of [outside, plain]) {
        const out = build({ source });
        assert.equal(out.status, 0, `${statement}: ${out.stdout}${out.stderr}`);
      }
    }
  });

  test('negation, division and remainder of encrypted values are type errors that say why', () => {
    const cases = [
      ['let z = -v', /unary operator `-` is not applicable to `ciphertext<amount>`/, /has no negation/],
      ['bal[r] /= n', /operator `\/` is not applicable/, /cannot be divided/],
      ['bal[r] %= n', /operator `%` is not applicable/, /cannot be divided/],
    ];
    for (const [statement, message, help] of cases) {
      const out = build({ source: refusedProgram('bal[r] += v', `\n    ${statement}`) });
      assert.equal(out.status, 1, out.stdout);
      assert.match(out.stdout, /^error\[E202\]/m);
      assert.match(out.stdout, message);
      assert.match(out.stdout, help);
    }
  });
});

// The reference interpreter runs the chosen arm alone over plaintexts; both builds, running
// both arms over handles, must leave the same plaintexts in storage.
describe('encrypted_when against the reference interpreter', () => {
  test('the transfer agrees with the interpreter', async () => {
    const source = CONFIDENTIAL.source;
    const call = (fn, args, caller, i) => ({
      function: fn,
      types: args.map(([t]) => (t === 'enc' ? 'bytes32' : 'address')),
      encrypted: args.map(([t]) => t === 'enc'),
      args: args.map(([, v]) => BigInt(v)),
      caller,
      time: START_TIME + BigInt(i),
    });
    const calls = [
      ['deposit', [['enc', 100]], ALICE], ['send', [['address', BOB], ['enc', 30]], ALICE],
      ['send', [['address', BOB], ['enc', 71]], ALICE], ['send', [['address', ALICE], ['enc', 20]], ALICE],
      ['pay', [['enc', 50]], ALICE], ['pay', [['enc', 50]], ALICE], ['rank', [['enc', 500]], DEPLOYER],
      ['add', [['enc', 40]], BOB], ['add', [['enc', 4]], BOB],
    ].map(([fn, args, caller], i) => call(fn, args, caller, i));
    const r = await checkSource(source, calls);
    assert.equal(r.kind, 'ok', r.kind === 'mismatch' ? report(r, calls) : r.message);
  });

  test('generated programs with encrypted_when agree with the interpreter', async () => {
    let statements = 0;
    for (let i = 0; i < 8; i++) {
      const seed = 0xe4c0n + BigInt(i);
      const program = generateProgram(seed, { encrypted: true, texts: i % 3 === 0, structs: i % 4 === 0 });
      statements += render(program).split('encrypted_when').length - 1;
      const calls = callsFor(program, seed, 12);
      const r = await check(program, calls);
      assert.equal(r.kind, 'ok', r.kind === 'mismatch' ? report(r, calls) : `${r.source}\n${r.message}`);
    }
    assert.ok(statements > 8, `only ${statements} encrypted_when statements generated`);
  });
});
