// The synthesized ERC-20 surface executed on the in-memory EVM.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { bigIntToWord, concat, wordToBigInt, zeroAddress } from './evm/abi.mjs';
import { ALICE, BOB, CAROL, DEPLOYER, keccakWords, mapSlot } from './evm/chain.mjs';
import { fixture, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const SUPPLY = 1_000_000n;

describe('ERC-20 token', () => {
  executionTest('the constructor credits the supply to the deployer; the views answer', fixture('coin.zl'), async (s) => {
    assert.equal(await s.view('name'), 'Test Coin');
    assert.equal(await s.view('symbol'), 'TST');
    assert.equal(await s.view('decimals'), 6n);
    assert.equal(await s.view('totalSupply'), SUPPLY);
    assert.equal(await s.view('balanceOf', [DEPLOYER]), SUPPLY);
    assert.equal(await s.view('balanceOf', [ALICE]), 0n);
    // Views write nothing: they answer inside a static call too.
    assert.equal(await s.view('balanceOf', [DEPLOYER], { isStatic: true }), SUPPLY);
    assert.equal(await s.view('allowance', [DEPLOYER, ALICE], { isStatic: true }), 0n);
    const balances = slotOf(s.artifacts.layout, 'balances');
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'total_supply')), SUPPLY);
    assert.equal(await s.storage(mapSlot(balances, DEPLOYER)), SUPPLY);
  });

  executionTest('transfer moves the balance, logs Transfer and reverts with InsufficientBalance', fixture('coin.zl'), async (s) => {
    const sent = await s.ok('transfer', [ALICE, 300n]);
    assert.equal(sent.value, true);
    assert.deepEqual(sent.events, [{ name: 'Transfer', args: [DEPLOYER, ALICE, 300n] }]);
    assert.equal(await s.view('balanceOf', [DEPLOYER]), SUPPLY - 300n);
    assert.equal(await s.view('balanceOf', [ALICE]), 300n);

    await s.reverts('transfer', [BOB, 301n], 'InsufficientBalance', [], { from: ALICE });
    assert.equal(await s.view('balanceOf', [ALICE]), 300n);

    // To oneself: the balance is unchanged.
    await s.ok('transfer', [ALICE, 100n], { from: ALICE });
    assert.equal(await s.view('balanceOf', [ALICE]), 300n);
    // A zero transfer from an empty account is allowed.
    await s.ok('transfer', [ALICE, 0n], { from: CAROL });
    assert.equal(await s.view('totalSupply'), SUPPLY);
  });

  executionTest('approve, allowance and transferFrom: allowance checked first, then the balance', fixture('coin.zl'), async (s) => {
    await s.ok('transfer', [ALICE, 300n]);
    const approved = await s.ok('approve', [BOB, 200n], { from: ALICE });
    assert.equal(approved.value, true);
    assert.deepEqual(approved.events, [{ name: 'Approval', args: [ALICE, BOB, 200n] }]);
    assert.equal(await s.view('allowance', [ALICE, BOB]), 200n);
    assert.equal(await s.view('allowance', [BOB, ALICE]), 0n);
    const allowances = slotOf(s.artifacts.layout, 'allowances');
    // Allowances are keyed by Keccak-256 of owner and spender.
    const key = wordToBigInt(keccakWords([BigInt(ALICE), BigInt(BOB)]));
    assert.equal(await s.storage(mapSlot(allowances, key)), 200n);

    await s.reverts('transferFrom', [ALICE, CAROL, 201n], 'InsufficientAllowance', [], { from: BOB });
    const moved = await s.ok('transferFrom', [ALICE, CAROL, 150n], { from: BOB });
    assert.equal(moved.value, true);
    assert.deepEqual(moved.events, [{ name: 'Transfer', args: [ALICE, CAROL, 150n] }]);
    assert.equal(await s.view('allowance', [ALICE, BOB]), 50n);
    assert.equal(await s.view('balanceOf', [ALICE]), 150n);
    assert.equal(await s.view('balanceOf', [CAROL]), 150n);

    // The allowance is overwritten, not added to; with enough of it the balance decides.
    await s.ok('approve', [BOB, 1000n], { from: ALICE });
    assert.equal(await s.view('allowance', [ALICE, BOB]), 1000n);
    await s.reverts('transferFrom', [ALICE, CAROL, 151n], 'InsufficientBalance', [], { from: BOB });
    // Nobody else may spend Alice's tokens.
    await s.reverts('transferFrom', [ALICE, CAROL, 1n], 'InsufficientAllowance', [], { from: CAROL });
  });

  executionTest('an address argument with bits above bit 160 is refused', fixture('coin.zl'), async (s) => {
    const dirty = (1n << 160n) | BigInt(ALICE);
    const result = await s.call('transfer', [], { raw: concat(bigIntToWord(dirty), bigIntToWord(5n)) });
    assert.equal(result.ok, false);
    assert.deepEqual(result.revert, { name: '', args: [] });
    assert.equal(await s.view('balanceOf', [DEPLOYER]), SUPPLY);
    assert.equal(await s.view('balanceOf', [ALICE]), 0n);
    assert.equal(await s.view('balanceOf', [zeroAddress]), 0n);
  });
});
