// The synthesized ERC-721 surface executed on the in-memory EVM.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { zeroAddress } from './evm/abi.mjs';
import { ALICE, BOB, CAROL, DEPLOYER } from './evm/chain.mjs';
import { fixture } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const ART = fixture('art.zl');

describe('ERC-721 collection', () => {
  executionTest('only the deployer mints, never to the zero address nor twice', ART, async (s) => {
    assert.equal(await s.view('name'), 'Art Collection');
    assert.equal(await s.view('symbol'), 'ART');
    assert.equal(await s.view('tokenURI', [1n]), 'ipfs://art/');

    await s.reverts('mint', [ALICE, 1n], '', [], { from: ALICE });
    await s.reverts('mint', [zeroAddress, 1n], 'InvalidReceiver');
    await s.reverts('balanceOf', [zeroAddress], 'InvalidOwner');
    const minted = await s.ok('mint', [ALICE, 1n]);
    assert.deepEqual(minted.events, [{ name: 'Transfer', args: [zeroAddress, ALICE, 1n] }]);
    assert.equal(await s.view('ownerOf', [1n]), ALICE);
    assert.equal(await s.view('balanceOf', [ALICE]), 1n);
    await s.reverts('mint', [BOB, 1n], 'TokenAlreadyMinted');
    assert.equal(await s.view('ownerOf', [1n]), ALICE);
    await s.reverts('ownerOf', [2n], 'TokenDoesNotExist');
  });

  executionTest('transfers by the owner, the approved address and an operator, checked in order', ART, async (s) => {
    await s.ok('mint', [ALICE, 1n], { from: DEPLOYER });
    // Receiver first, then the owner, then the caller's authorization.
    await s.reverts('transferFrom', [ALICE, zeroAddress, 1n], 'InvalidReceiver', [], { from: CAROL });
    await s.reverts('transferFrom', [BOB, CAROL, 1n], 'NotTokenOwner', [], { from: ALICE });
    await s.reverts('transferFrom', [ALICE, BOB, 1n], 'NotApprovedOrOwner', [], { from: CAROL });

    // Only the owner (or an operator of the owner, see surface.test.mjs) approves.
    await s.reverts('approve', [CAROL, 1n], 'NotTokenOwner', [], { from: BOB });
    const approved = await s.ok('approve', [CAROL, 1n], { from: ALICE });
    assert.deepEqual(approved.events, [{ name: 'Approval', args: [ALICE, CAROL, 1n] }]);
    assert.equal(await s.view('getApproved', [1n]), CAROL);

    // The approved address moves it; the approval is cleared.
    const moved = await s.ok('transferFrom', [ALICE, BOB, 1n], { from: CAROL });
    assert.deepEqual(moved.events, [{ name: 'Transfer', args: [ALICE, BOB, 1n] }]);
    assert.equal(await s.view('ownerOf', [1n]), BOB);
    assert.equal(await s.view('getApproved', [1n]), zeroAddress);
    assert.equal(await s.view('balanceOf', [ALICE]), 0n);
    assert.equal(await s.view('balanceOf', [BOB]), 1n);
    await s.reverts('transferFrom', [BOB, ALICE, 1n], 'NotApprovedOrOwner', [], { from: CAROL });

    // An operator of the owner moves it, but a transfer naming another `from` is still
    // NotTokenOwner even for an operator.
    const operator = await s.ok('setApprovalForAll', [CAROL, true], { from: BOB });
    assert.deepEqual(operator.events, [{ name: 'ApprovalForAll', args: [BOB, CAROL, true] }]);
    assert.equal(await s.view('isApprovedForAll', [BOB, CAROL]), true);
    assert.equal(await s.view('isApprovedForAll', [CAROL, BOB]), false);
    await s.reverts('transferFrom', [ALICE, CAROL, 1n], 'NotTokenOwner', [], { from: CAROL });
    await s.ok('transferFrom', [BOB, CAROL, 1n], { from: CAROL });
    assert.equal(await s.view('ownerOf', [1n]), CAROL);

    // The owner moves its own token.
    await s.ok('transferFrom', [CAROL, ALICE, 1n], { from: CAROL });
    assert.equal(await s.view('ownerOf', [1n]), ALICE);
    assert.equal(await s.view('balanceOf', [CAROL]), 0n);
  });

  executionTest('burn by the owner or an authorized caller; an unminted id does not exist', ART, async (s) => {
    await s.ok('mint', [ALICE, 2n]);
    await s.reverts('burn', [3n], 'TokenDoesNotExist', [], { from: ALICE });
    await s.reverts('burn', [2n], 'NotApprovedOrOwner', [], { from: BOB });
    await s.ok('approve', [BOB, 2n], { from: ALICE });
    const burnt = await s.ok('burn', [2n], { from: BOB });
    assert.deepEqual(burnt.events, [{ name: 'Transfer', args: [ALICE, zeroAddress, 2n] }]);
    await s.reverts('ownerOf', [2n], 'TokenDoesNotExist');
    assert.equal(await s.view('getApproved', [2n]), zeroAddress);
    assert.equal(await s.view('balanceOf', [ALICE]), 0n);
    await s.reverts('burn', [2n], 'TokenDoesNotExist', [], { from: ALICE });
    // A burnt id may be minted again.
    await s.ok('mint', [CAROL, 2n]);
    assert.equal(await s.view('ownerOf', [2n]), CAROL);
  });
});
