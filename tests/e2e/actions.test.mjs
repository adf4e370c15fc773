// Hand-written actions executed on the in-memory EVM: guards, checked arithmetic, division,
// custom errors, events, access control, the initializer flag, map and list storage, the
// reentrancy lock and the validation of call data.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { bigIntToWord, keccak, selector, wordToBigInt } from './evm/abi.mjs';
import { assemble, deployment } from './evm/bytecode.mjs';
import { ALICE, BOB, DEPLOYER, listElementSlot, mapSlot } from './evm/chain.mjs';
import { BUILDS, build, errorCodes, fixture, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const BANK = fixture('bank.zl');
const MAX = (1n << 256n) - 1n;
const DEPLOYER_SLOT = 0xfffffffen;

describe('hand-written actions', () => {
  executionTest('guards, custom errors with arguments and events with indexed arguments', BANK, async (s) => {
    // `when value > 0` fails with an empty revert.
    await s.reverts('deposit', [0n], '', [], { from: ALICE });
    await s.reverts('deposit', [9n], 'TooSmall', [9n, 10n], { from: ALICE });
    const deposited = await s.ok('deposit', [25n], { from: ALICE });
    assert.deepEqual(deposited.events, [{ name: 'Deposited', args: [ALICE, 25n] }]);
    assert.equal(await s.view('balance_of', [ALICE]), 25n);
    assert.equal(await s.storage(mapSlot(slotOf(s.artifacts.layout, 'balances'), ALICE)), 25n);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'total')), 25n);

    // `given balances[caller] >= value`
    await s.reverts('withdraw', [26n], '', [], { from: ALICE });
    await s.ok('withdraw', [5n], { from: ALICE });
    assert.equal(await s.view('balance_of', [ALICE]), 20n);

    await s.reverts('move', [ALICE, 1n, 7n], 'Unknown', [BOB], { from: BOB });
    const moved = await s.ok('move', [BOB, 20n, 77n], { from: ALICE });
    // Three indexed arguments: LOG4, the note in the data.
    assert.deepEqual(moved.events, [{ name: 'Moved', args: [ALICE, BOB, 20n, 77n] }]);
    assert.equal(moved.logs[0].topics.length, 4);
    assert.equal(await s.view('balance_of', [BOB]), 20n);
    assert.equal(await s.view('balance_of', [ALICE]), 0n);
  });

  executionTest('checked arithmetic reverts on overflow and underflow; division by zero reverts', BANK, async (s) => {
    const last = slotOf(s.artifacts.layout, 'last');
    await s.ok('add', [MAX - 1n, 1n]);
    assert.equal(await s.storage(last), MAX);
    await s.reverts('add', [MAX, 1n], '');
    await s.reverts('add', [1n, MAX], '');
    await s.ok('sub', [5n, 5n]);
    assert.equal(await s.storage(last), 0n);
    await s.reverts('sub', [1n, 2n], '');
    await s.ok('mul', [1n << 128n, (1n << 128n) - 1n]);
    assert.equal(await s.storage(last), (1n << 256n) - (1n << 128n));
    await s.reverts('mul', [1n << 128n, 1n << 128n], '');
    await s.ok('mul', [0n, MAX]);
    assert.equal(await s.storage(last), 0n);
    await s.ok('div', [7n, 2n]);
    assert.equal(await s.storage(last), 3n);
    await s.reverts('div', [7n, 0n], '');
    await s.ok('rem', [7n, 4n]);
    assert.equal(await s.storage(last), 3n);
    await s.reverts('rem', [7n, 0n], '');
    assert.equal(await s.view('quotient', [9n, 3n]), 3n);
    await s.reverts('quotient', [9n, 0n], '');
    // A revert leaves the last stored value.
    assert.equal(await s.storage(last), 3n);
  });

  executionTest('only the deployer configures; the initializer runs once', BANK, async (s) => {
    const setting = slotOf(s.artifacts.layout, 'setting');
    assert.equal(await s.storage(DEPLOYER_SLOT), BigInt(DEPLOYER));
    await s.reverts('configure', [5n], '', [], { from: ALICE });
    await s.ok('configure', [5n]);
    assert.equal(await s.storage(setting), 5n);

    const flagSlot = wordToBigInt(keccak('zerlinth.proxy.initializer.Bank'));
    assert.equal(await s.storage(flagSlot), 0n);
    await s.ok('initialize', [9n], { from: ALICE });
    assert.equal(await s.storage(setting), 9n);
    assert.equal(await s.storage(flagSlot), 1n);
    await s.reverts('initialize', [10n], '', [], { from: ALICE });
    await s.reverts('initialize', [10n], '');
    assert.equal(await s.storage(setting), 9n);
  });

  executionTest('a list of structs: appends, and element writes keep the length', fixture('lists.zl'), async (s) => {
    const entries = slotOf(s.artifacts.layout, 'entries');
    assert.equal(await s.view('entry_count'), 0n);
    await s.ok('add_entry', [ALICE, 10n]);
    await s.ok('add_entry', [BOB, 20n]);
    assert.equal(await s.view('entry_count'), 2n);
    assert.equal(await s.storage(entries), 2n);
    // Two-field elements: holder then value, from Keccak-256 of the list's slot.
    assert.equal(await s.storage(listElementSlot(entries, 1n, 2n)), BigInt(BOB));
    assert.equal(await s.storage(listElementSlot(entries, 1n, 2n) + 1n), 20n);
    assert.equal(await s.view('entry_holder', [0n]), ALICE);
    assert.equal(await s.view('entry_value', [1n]), 20n);

    await s.ok('revalue', [0n, 11n]);
    assert.equal(await s.view('entry_value', [0n]), 11n);
    assert.equal(await s.view('entry_holder', [0n]), ALICE);
    assert.equal(await s.view('entry_count'), 2n);
    assert.equal(await s.storage(entries), 2n);

    await s.reverts('revalue', [2n, 1n], '');
    await s.reverts('entry_value', [2n], '');
  });

  executionTest('list indexes are bounds-checked, so no index reaches another slot', fixture('items.zl'), async (s) => {
    const items = slotOf(s.artifacts.layout, 'items');
    // An empty list has no element 0; an index aimed at the deployer slot is refused.
    await s.reverts('set_item', [0n, 5n], '');
    await s.reverts('item', [0n], '');
    const base = wordToBigInt(keccak(bigIntToWord(items)));
    const aimed = (DEPLOYER_SLOT - base + (1n << 256n)) % (1n << 256n);
    assert.equal(listElementSlot(items, aimed), DEPLOYER_SLOT);
    await s.reverts('set_item', [aimed, BigInt(ALICE)], '', [], { from: ALICE });
    await s.reverts('item', [aimed], '');
    assert.equal(await s.storage(DEPLOYER_SLOT), BigInt(DEPLOYER));
    // Slot 1 (`marker`) is Keccak-256 of the list's slot plus this index.
    const atMarker = (slotOf(s.artifacts.layout, 'marker') - base + (1n << 256n)) % (1n << 256n);
    await s.reverts('set_item', [atMarker, 0n], '');
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'marker')), 7n);
    assert.equal(await s.storage(items), 0n);
  });

  executionTest('dirty call data is refused: an address above 160 bits, a bool above 1', BANK, async (s) => {
    const dirtyAddress = (0xffn << 160n) | BigInt(BOB);
    const r1 = await s.call('move', [], { raw: new Uint8Array([...bigIntToWord(dirtyAddress), ...bigIntToWord(1n), ...bigIntToWord(0n)]) });
    assert.equal(r1.ok, false);
    assert.deepEqual(r1.revert, { name: '', args: [] });
    const r2 = await s.call('flag', [], { raw: bigIntToWord(2n) });
    assert.equal(r2.ok, false);
    assert.deepEqual(r2.revert, { name: '', args: [] });
    await s.ok('flag', [true]);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'last')), 1n);
    await s.ok('flag', [false]);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'last')), 2n);
    // Call data too short for the selector matches nothing.
    const short = await s.contract.callData(selector('flag(bool)').slice(0, 3));
    assert.equal(short.ok, false);
  });
});

// A hook that calls `run(address)` back on its caller with its own address, and records in
// slot 1 + n whether the n-th such call succeeded (2) or failed (1).
function hookDeployment() {
  const runSelector = BigInt('0x' + Buffer.from(selector('run(address)')).toString('hex'));
  const runtime = assemble([
    'PUSH0', 'SLOAD', 'DUP1', 1n, 'ADD', 'PUSH0', 'SSTORE',
    runSelector << 224n, 'PUSH0', 'MSTORE', 'ADDRESS', 4n, 'MSTORE',
    'PUSH0', 'PUSH0', 0x24n, 'PUSH0', 'PUSH0', 'CALLER', 'GAS', 'CALL',
    1n, 'ADD', 'SWAP1', 1n, 'ADD', 'SSTORE', 'STOP',
  ]);
  return deployment([], runtime);
}

describe('reentrancy lock', () => {
  executionTest('a reentrant call reverts and the lock is free again after the call', fixture('guarded.zl'), async (s) => {
    const hook = await s.chain.deploy(hookDeployment(), { from: BOB });
    const count = slotOf(s.artifacts.layout, 'count');
    await s.ok('run', [hook.address]);
    assert.equal(await s.storage(count), 1n);
    assert.equal(await s.chain.storage(hook.address, 0n), 1n);
    assert.equal(await s.chain.storage(hook.address, 1n), 1n, 'the reentrant call to run succeeded');
    assert.equal(await s.storage(0xffffffffn), 0n);

    await s.ok('run', [hook.address]);
    assert.equal(await s.storage(count), 2n);
    assert.equal(await s.chain.storage(hook.address, 2n), 1n);

    // From an unlocked action, the hook's call to run gets in once; run's own callback does not.
    await s.ok('run_unlocked', [hook.address]);
    assert.equal(await s.storage(count), 4n);
    assert.equal(await s.chain.storage(hook.address, 3n), 2n);
    assert.equal(await s.chain.storage(hook.address, 4n), 1n);
    assert.equal(await s.storage(0xffffffffn), 0n);
  });
});

describe('control flow', () => {
  executionTest('conditional expressions and else-if chains take the right branch', fixture('flow.zl'), async (s) => {
    const last = slotOf(s.artifacts.layout, 'last');
    assert.equal(await s.view('pick', [true, 4n, 5n]), 4n);
    assert.equal(await s.view('pick', [false, 4n, 5n]), 5n);
    for (const [score, expected] of [[95n, 1n], [90n, 1n], [89n, 2n], [50n, 2n], [49n, 3n], [0n, 3n]]) {
      await s.ok('grade', [score]);
      assert.equal(await s.storage(last), expected, `grade(${score})`);
    }
  });

  // `match` on anything but a choice and `discard` have no instructions: compiled to nothing,
  // `choose` would leave `last` unchanged.
  test('`match` on a bool or an amount and `discard` are refused and nothing is written', () => {
    const source = `module Choice {
  public last: amount = 0
  public seen: map<address, bool>
  action choose(flag: bool) {
    match flag {
      true => last = 10
      false => last = 20
    }
  }
  action pick(n: amount) { last = match n { 1 => 10 } }
  action drop() { discard seen[caller] }
}
`;
    for (const { flags } of BUILDS) {
      const out = build({ source }, flags);
      assert.equal(out.status, 1);
      assert.deepEqual(errorCodes(out.stdout), ['E440', 'E440', 'E432']);
      assert.match(out.stdout, /`match` on a value of type `bool` is not built in this release/);
      assert.match(out.stdout, /`discard` has no meaning in this release/);
      assert.deepEqual(out.files, []);
    }
  });
});
