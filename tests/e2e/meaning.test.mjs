// The generated code does what the program says about locals across branches and loops,
// code after a revert, short-circuit logic, byte-string constants, built-in words, guards
// on address fields, field initialisers and negation. Every expectation is written from the
// source of fixtures/meaning.zl, never from the compiler's output.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { fromHex, keccak, wordToBigInt } from './evm/abi.mjs';
import { ALICE, BOB, DEPLOYER, listElementSlot } from './evm/chain.mjs';
import { fixture, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const MEANING = fixture('meaning.zl');
const PRICES = [10n, 30n, 20n];

// The list field `prices` holding `values`: its length in its slot, the elements from the
// hash of the slot on.
async function setPrices(s, values) {
  const slot = slotOf(s.artifacts.layout, 'prices');
  await s.chain.setStorage(s.address, slot, BigInt(values.length));
  for (const [i, value] of values.entries()) await s.chain.setStorage(s.address, listElementSlot(slot, i), value);
}

// One row per statement form and value flow: the action, its arguments, and what `out`
// holds afterwards according to the program.
const LOCAL_FLOWS = [
  ['a default kept when the `then` arm is not taken', 'pick', [false], 1n],
  ['a default overridden in the `then` arm', 'pick', [true], 2n],
  ['a default overridden in the `else` arm', 'pick_else', [false], 3n],
  ['a default kept when the `else` arm is not taken', 'pick_else', [true], 1n],
  ['a local set in both arms (then)', 'pick_both', [true, 7n, 9n], 7n],
  ['a local set in both arms (else)', 'pick_both', [false, 7n, 9n], 9n],
  ['the first arm of an `else if` chain', 'grade', [95n], 4n],
  ['the second arm of an `else if` chain', 'grade', [75n], 3n],
  ['the third arm of an `else if` chain', 'grade', [55n], 2n],
  ['no arm of an `else if` chain', 'grade', [10n], 0n],
  ['a conditional expression over a local (then)', 'choose', [true], 6n],
  ['a conditional expression over a local (else)', 'choose', [false], 15n],
  ['a running sum over a list', 'total', [], 60n],
  ['a running maximum (an `if` inside a loop)', 'highest', [], 30n],
  ['a count over two nested loops with an inner `if`', 'pairs_above', [45n], 3n],
  ['the first element above a bound, with a flag', 'first_above', [15n], 30n],
  ['two locals swapped on every iteration', 'swap_sum', [], 32n * 1000n + 31n],
];

describe('the generated code keeps the program meaning', () => {
  executionTest('locals across branches, else-if chains, conditional expressions and loops', MEANING, async (s) => {
    const out = slotOf(s.artifacts.layout, 'out');
    await setPrices(s, PRICES);
    for (const [title, action, args, expected] of LOCAL_FLOWS) {
      await s.ok(action, args);
      assert.equal(await s.storage(out), expected, title);
    }
    // The flag set inside the loop's `if` survives the loop; without a match it stays false.
    await s.ok('first_above', [15n]);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'flag')), 1n);
    await s.ok('first_above', [100n]);
    assert.equal(await s.storage(out), 0n);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'flag')), 0n);
  });

  executionTest('loops over an empty list leave their locals as they were', MEANING, async (s) => {
    const out = slotOf(s.artifacts.layout, 'out');
    await s.ok('swap_sum');
    assert.equal(await s.storage(out), 1002n);
    await s.ok('highest');
    assert.equal(await s.storage(out), 0n);
  });

  executionTest('nothing after `revert_with` runs, and the revert stands', MEANING, async (s) => {
    const note = slotOf(s.artifacts.layout, 'note');
    await s.reverts('pay', [50n], 'Denied', [50n]);
    await s.reverts('pay', [500n], 'Denied', [500n]);
    assert.equal(await s.storage(note), 0n);
    await s.ok('pay', [7n]);
    assert.equal(await s.storage(note), 7n);
  });

  executionTest('`&&` and `||` evaluate their right operand only when needed', MEANING, async (s) => {
    assert.equal(await s.view('ratio_above', [10n, 0n]), false);
    assert.equal(await s.view('ratio_above', [10n, 2n]), true);
    assert.equal(await s.view('ratio_above', [4n, 2n]), false);
    assert.equal(await s.view('ratio_or', [10n, 0n]), true);
    assert.equal(await s.view('ratio_or', [10n, 5n]), false);
  });

  executionTest('byte-string constants compare and hash as their bytes', MEANING, async (s) => {
    assert.equal(await s.view('hex_equal'), false);
    assert.equal(await s.view('hex_same'), true);
    assert.equal(BigInt(await s.view('hex_hash')), wordToBigInt(keccak(fromHex('abcd'))));
  });

  executionTest('field initialisers hold from deployment on', MEANING, async (s) => {
    const slot = (name) => slotOf(s.artifacts.layout, name);
    assert.equal(await s.storage(slot('limit')), 10_000n);
    assert.equal(await s.storage(slot('cap')), 20_001n);
    assert.equal(await s.storage(slot('paused')), 1n);
    assert.equal(await s.storage(slot('opened')), 1n);
    assert.equal(await s.storage(slot('period')), 14n * 86_400n);
    assert.equal(await s.storage(slot('owner')), BigInt(DEPLOYER));
    assert.equal(await s.storage(slot('treasurer')), BigInt(DEPLOYER));
    assert.equal(await s.storage(slot('banker')), 0xb0n);
    // The deployment runs in a block at time 0; `caller` there is the deployer.
    assert.equal(await s.storage(slot('starts')), 86_400n);
    assert.equal(await s.storage(slot('founder')), BigInt(DEPLOYER));
    assert.equal(
      await s.storage(slot('root')),
      BigInt('0x0102030405060708091011121314151617181920212223242526272829303132'),
    );
  });

  executionTest('`owner` reads the field; `only` guards compare with address fields', MEANING, async (s) => {
    assert.equal(BigInt(await s.view('who')), BigInt(DEPLOYER));
    await s.reverts('hand_over', [ALICE], '', [], { from: BOB });
    await s.ok('hand_over', [ALICE]);
    assert.equal(BigInt(await s.view('who')), BigInt(ALICE));
    await s.reverts('hand_over', [BOB], '', []);
    await s.ok('hand_over', [BOB], { from: ALICE });

    const note = slotOf(s.artifacts.layout, 'note');
    await s.reverts('treasury', [5n], '', [], { from: ALICE });
    await s.ok('treasury', [5n]);
    assert.equal(await s.storage(note), 5n);
    await s.reverts('checked_by', [6n], '', [], { from: ALICE });
    await s.ok('checked_by', [6n]);
    assert.equal(await s.storage(note), 6n);
  });

  executionTest('negating a non-zero amount reverts', MEANING, async (s) => {
    const out = slotOf(s.artifacts.layout, 'out');
    await s.ok('negate', [0n]);
    assert.equal(await s.storage(out), 0n);
    await s.reverts('negate', [5n], '');
    await s.reverts('negate', [(1n << 256n) - 1n], '');
  });
});
