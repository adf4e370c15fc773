// The synthesized ceremony and the confidential token, with the mock chain's precompiles.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { wordToBigInt } from './evm/abi.mjs';
import { ALICE, BOB, CAROL, DEPLOYER, keccakWords, mapSlot } from './evm/chain.mjs';
import { fixture, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const MAINNET_CHAIN_ID = 1n;

describe('amnesia ceremony', () => {
  executionTest('setup, shares, finalize and destroy, each step guarded', fixture('ceremony.zl'), async (s) => {
    assert.equal(await s.view('owner'), DEPLOYER);
    assert.equal(await s.view('phase'), 0n);
    assert.equal(await s.view('is_destroyed'), false);

    await s.reverts('setup', [], '', [], { from: ALICE });
    const session = await s.view('setup');
    const begun = s.mock.callsTo('AmnesiaBegin');
    assert.equal(begun.length, 1);
    assert.equal(begun[0].result, session);
    // The seed is Keccak-256 of caller, chain id, contract and block time (0 in these blocks).
    const seed = wordToBigInt(keccakWords([BigInt(DEPLOYER), MAINNET_CHAIN_ID, BigInt(s.address), 0n]));
    assert.deepEqual(begun[0].args, [seed]);
    assert.equal(await s.view('session_id'), session);
    assert.equal(await s.view('phase'), 1n);
    await s.reverts('setup', [], '');

    // Two shares are needed; each address submits once.
    await s.reverts('finalize', [], '');
    assert.equal(await s.view('submit_share', [0x5a1n], { from: ALICE }), true);
    await s.reverts('submit_share', [0x5a2n], '', [], { from: ALICE });
    await s.reverts('finalize', [], '');
    assert.equal(await s.view('submit_share', [0xb0bn], { from: BOB }), true);
    assert.deepEqual(s.mock.callsTo('AmnesiaSubmitShare').map((c) => c.args), [[session, 0x5a1n], [session, 0xb0bn]]);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'ceremony_submitter_count')), 2n);
    assert.equal(await s.storage(mapSlot(slotOf(s.artifacts.layout, 'ceremony_submitted'), ALICE)), 1n);

    await s.reverts('finalize', [], '', [], { from: ALICE });
    assert.equal(await s.view('finalize'), true);
    assert.deepEqual(s.mock.callsTo('AmnesiaFinalize').map((c) => c.args), [[session]]);
    assert.equal(await s.view('phase'), 2n);
    await s.reverts('submit_share', [0xca1n], '', [], { from: CAROL });

    await s.reverts('destroy', [], '', [], { from: BOB });
    const destroyed = await s.ok('destroy');
    assert.equal(destroyed.value, true);
    assert.deepEqual(destroyed.events, [{ name: 'AmnesiaCeremonyDestroyed', args: [session] }]);
    assert.deepEqual(s.mock.callsTo('DestructionProof').map((c) => c.args), [[session]]);
    assert.equal(await s.view('phase'), 3n);
    assert.equal(await s.view('is_destroyed'), true);
    await s.reverts('destroy', [], '');
  });
});

describe('confidential token', () => {
  executionTest('encrypted supply, transfers and allowances through the FHE precompiles', fixture('secret.zl'), async (s) => {
    const mock = s.mock;
    // Handles differ between runs; the trace compares what they encrypt.
    s.normalize = (v) => (typeof v === 'bigint' && v !== 0n && mock.plaintexts.has(v) ? `enc(${mock.decrypt(v)})` : v);
    const plain = async (holder) => mock.decrypt(await s.view('balanceOfEncrypted', [holder]));

    // The constructor encrypted the supply and credited it to the deployer.
    assert.deepEqual(mock.callsTo('FheEncryptTrivial').map((c) => c.args), [[500n]]);
    assert.equal(await s.view('totalSupply'), 500n);
    assert.equal(await s.view('symbol'), 'SEC');
    assert.equal(await plain(DEPLOYER), 500n);
    const stored = await s.storage(mapSlot(slotOf(s.artifacts.layout, 'balances'), DEPLOYER));
    assert.equal(mock.decrypt(stored), 500n);

    const sent = await s.ok('transferEncrypted', [ALICE, mock.encrypt(200n)]);
    assert.equal(sent.value, true);
    assert.equal(sent.events.length, 1);
    assert.equal(sent.events[0].name, 'TransferEncrypted');
    assert.equal(await plain(DEPLOYER), 300n);
    assert.equal(await plain(ALICE), 200n);

    // Too much: the encrypted assertion fails and nothing moves.
    await s.reverts('transferEncrypted', [BOB, mock.encrypt(201n)], '', [], { from: ALICE });
    assert.equal(await plain(ALICE), 200n);
    assert.equal(await plain(BOB), 0n);

    await s.ok('approveEncrypted', [BOB, mock.encrypt(150n)], { from: ALICE });
    assert.equal(mock.decrypt(await s.view('allowanceEncrypted', [ALICE, BOB])), 150n);
    await s.reverts('transferFromEncrypted', [ALICE, CAROL, mock.encrypt(151n)], '', [], { from: BOB });
    await s.ok('transferFromEncrypted', [ALICE, CAROL, mock.encrypt(100n)], { from: BOB });
    assert.equal(mock.decrypt(await s.view('allowanceEncrypted', [ALICE, BOB])), 50n);
    assert.equal(await plain(ALICE), 100n);
    assert.equal(await plain(CAROL), 100n);
    assert.ok(mock.callsTo('AssertEncrypted').length >= 3);
  });
});
