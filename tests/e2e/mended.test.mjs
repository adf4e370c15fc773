// Faults of the generated code that the back end mends, proven by execution: argument areas
// that would run into the memory words of live values, duration constants that lost their
// unit, and the funds of a verified withdrawal.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { wordToBigInt } from './evm/abi.mjs';
import { ALICE, BOB, keccakWords } from './evm/chain.mjs';
import { fixture, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const MENDED = fixture('mended.zl');
const FIVE = [0x11n, 0x22n, 0x33n, 0x44n, 0x55n];

describe('mended faults', () => {
  executionTest('five hashed or logged words leave the arguments intact', MENDED, async (s) => {
    assert.equal(await s.view('hash_five', FIVE), wordToBigInt(keccakWords(FIVE)));
    const logged = await s.ok('log_five', FIVE);
    assert.deepEqual(logged.events, [{ name: 'Five', args: FIVE }]);
  });

  executionTest('a verified withdrawal pays the named address (three precompile operands)', MENDED, async (s) => {
    await s.chain.setBalance(s.address, 1000n);
    const paid = await s.ok('withdraw', [BOB, 300n, Uint8Array.of(1, 2, 3)], { from: ALICE });
    assert.deepEqual(paid.events, []);
    assert.equal(await s.chain.balance(BOB), 300n);
    assert.equal(await s.chain.balance(s.address), 700n);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'paid')), 300n);
    const verified = s.mock.callsTo('ZkVerify');
    assert.equal(verified.length, 1);
    assert.equal(verified[0].args.length, 3);
    // More than the contract holds: the call fails and nothing is recorded as paid.
    await s.reverts('withdraw', [BOB, 701n, new Uint8Array()], '', [], { from: ALICE });
    assert.equal(await s.chain.balance(BOB), 300n);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'paid')), 300n);
  });

  executionTest('duration constants count seconds', MENDED, async (s) => {
    assert.equal(await s.view('week_after', [1_000n]), 1_000n + 7n * 86_400n);
    assert.equal(await s.view('hours', [2n]), 2n * 3n * 3_600n);
    await s.reverts('week_after', [(1n << 256n) - 1n], '');
  });
});

describe('encrypted fields and owner guards', () => {
  executionTest('an encrypted initial value is encrypted by the constructor', fixture('sealed.zl'), async (s) => {
    const mock = s.mock;
    s.normalize = (v) => (typeof v === 'bigint' && v !== 0n && mock.plaintexts.has(v) ? `enc(${mock.decrypt(v)})` : v);
    assert.deepEqual(mock.callsTo('FheEncryptTrivial').map((c) => c.args), [[5n]]);
    const secret = slotOf(s.artifacts.layout, 'secret');
    assert.equal(mock.decrypt(await s.contract.storage(secret)), 5n);
  });

  executionTest('`only owner` admits the address in the owner field and no one else', fixture('sealed.zl'), async (s) => {
    const hits = slotOf(s.artifacts.layout, 'hits');
    await s.reverts('bump', [], '', [], { from: ALICE });
    await s.reverts('set_owner', [ALICE], '', [], { from: ALICE });
    await s.ok('set_owner', [ALICE]);
    await s.ok('bump', [], { from: ALICE });
    await s.reverts('bump', [], '', [], { from: BOB });
    assert.equal(await s.storage(hits), 1n);
  });

  executionTest('adding to an encrypted field adds the plaintexts', fixture('sealed.zl'), async (s) => {
    const mock = s.mock;
    s.normalize = (v) => (typeof v === 'bigint' && v !== 0n && mock.plaintexts.has(v) ? `enc(${mock.decrypt(v)})` : v);
    await s.ok('add_secret', [3n]);
    const secret = slotOf(s.artifacts.layout, 'secret');
    assert.equal(mock.decrypt(await s.contract.storage(secret)), 8n);
  });
});
