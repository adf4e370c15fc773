// The execution harness proven on a hand-assembled contract, independent of the compiler:
// deployment, ABI calls, return data, custom-error reverts, logs, storage and the mock
// chain's precompiles with their calling convention.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { hex, keccak, selector } from './evm/abi.mjs';
import { assemble, deployment } from './evm/bytecode.mjs';
import { ALICE, Chain, DEPLOYER } from './evm/chain.mjs';
import { mockAddress } from './evm/mockchain.mjs';

const sel = (sig) => BigInt('0x' + hex(selector(sig)));
const AMNESIA_BEGIN = BigInt(mockAddress(0x20));

function precompileCall(selectorText, words) {
  // selector at 0x3c..0x3f, operands from 0x40: the layout generated code uses.
  return [
    'PUSH0', 'PUSH0', 'MSTORE',
    sel(selectorText), 0x20n, 'MSTORE',
    ...words.flatMap((w, k) => [...w, BigInt(0x40 + 32 * k), 'MSTORE']),
    0x20n, 'PUSH0', BigInt(4 + 32 * words.length), 0x3cn, AMNESIA_BEGIN, 0xffffffffn, 'STATICCALL',
    'ISZERO', ['ref', 'revert'], 'JUMPI',
  ];
}

const runtime = assemble([
  'PUSH0', 'CALLDATALOAD', 0xe0n, 'SHR',
  'DUP1', sel('store(uint256)'), 'EQ', ['ref', 'store'], 'JUMPI',
  'DUP1', sel('get()'), 'EQ', ['ref', 'get'], 'JUMPI',
  'DUP1', sel('fail(uint256)'), 'EQ', ['ref', 'fail'], 'JUMPI',
  'DUP1', sel('begin(uint256)'), 'EQ', ['ref', 'begin'], 'JUMPI',
  'DUP1', sel('badBegin()'), 'EQ', ['ref', 'badBegin'], 'JUMPI',
  'PUSH0', 'PUSH0', 'REVERT',
  // store(v): slot 1 := v; Stored(caller indexed, v)
  ['label', 'store'], 4n, 'CALLDATALOAD', 'DUP1', 1n, 'SSTORE', 'PUSH0', 'MSTORE',
  'CALLER', keccak('Stored(address,uint256)'), 0x20n, 'PUSH0', 'LOG2', 'PUSH0', 'PUSH0', 'RETURN',
  ['label', 'get'], 1n, 'SLOAD', 'PUSH0', 'MSTORE', 0x20n, 'PUSH0', 'RETURN',
  // fail(v): revert Failed(v)
  ['label', 'fail'], sel('Failed(uint256)'), 0xe0n, 'SHL', 'PUSH0', 'MSTORE', 4n, 'CALLDATALOAD', 4n, 'MSTORE',
  0x24n, 'PUSH0', 'REVERT',
  ['label', 'begin'], ...precompileCall('zerlinth.precompile.AmnesiaBegin:v1', [[4n, 'CALLDATALOAD']]),
  'PUSH0', 'MLOAD', 'PUSH0', 'MSTORE', 0x20n, 'PUSH0', 'RETURN',
  ['label', 'badBegin'], ...precompileCall('zerlinth.precompile.AmnesiaFinalize:v1', [[7n]]),
  'PUSH0', 'PUSH0', 'RETURN',
  ['label', 'revert'], 'PUSH0', 'PUSH0', 'REVERT',
]);

// The constructor checks that the precompile address holds no code, as generated code does,
// and records its deployer in slot 0; `deployment` appends the runtime, so its revert label is
// its own.
function deploymentCode() {
  const init = [AMNESIA_BEGIN, 'EXTCODESIZE', 'ISZERO', 'ISZERO', ['ref', 'ctor_revert'], 'JUMPI', 'CALLER', 'PUSH0', 'SSTORE'];
  const skip = [['ref', 'ctor_body'], 'JUMP', ['label', 'ctor_revert'], 'PUSH0', 'PUSH0', 'REVERT', ['label', 'ctor_body']];
  return deployment([...skip, ...init], runtime);
}

const ABI = [
  { type: 'function', name: 'store', inputs: [{ name: 'v', type: 'uint256' }], outputs: [], stateMutability: 'nonpayable' },
  { type: 'function', name: 'get', inputs: [], outputs: [{ name: '', type: 'uint256' }], stateMutability: 'view' },
  { type: 'function', name: 'fail', inputs: [{ name: 'v', type: 'uint256' }], outputs: [], stateMutability: 'nonpayable' },
  { type: 'function', name: 'begin', inputs: [{ name: 'seed', type: 'uint256' }], outputs: [{ name: '', type: 'uint256' }], stateMutability: 'nonpayable' },
  { type: 'function', name: 'badBegin', inputs: [], outputs: [], stateMutability: 'nonpayable' },
  { type: 'event', name: 'Stored', inputs: [{ name: 'who', type: 'address', indexed: true }, { name: 'v', type: 'uint256', indexed: false }], anonymous: false },
  { type: 'error', name: 'Failed', inputs: [{ name: 'p0', type: 'uint256' }] },
];

describe('execution harness on a hand-assembled contract', () => {
  it('deploys, answers through the ABI and keeps state between calls', async () => {
    const chain = await Chain.create();
    const c = await chain.deploy(deploymentCode(), { abi: ABI });
    assert.equal(hex(await chain.code(c.address)), hex(runtime));
    assert.equal(await c.storage(0n), BigInt(DEPLOYER));

    const stored = await c.call('store', [42n], { from: ALICE });
    assert.equal(stored.ok, true);
    assert.deepEqual(stored.events, [{ name: 'Stored', args: [ALICE, 42n] }]);
    assert.equal(await c.storage(1n), 42n);
    assert.equal((await c.call('get')).value, 42n);
  });

  it('decodes custom-error reverts and rolls their state back', async () => {
    const chain = await Chain.create();
    const c = await chain.deploy(deploymentCode(), { abi: ABI });
    const failed = await c.call('fail', [7n]);
    assert.equal(failed.ok, false);
    assert.deepEqual(failed.revert, { name: 'Failed', args: [7n] });
    const unknown = await c.callData(selector('nothing()'));
    assert.equal(unknown.ok, false);
    assert.equal(unknown.returnValue.length, 0);
  });

  it('serves the mock precompiles to STATICCALL and records each call', async () => {
    const chain = await Chain.create();
    const c = await chain.deploy(deploymentCode(), { abi: ABI });
    const begun = await c.call('begin', [5n]);
    assert.equal(begun.ok, true);
    const calls = chain.mock.callsTo('AmnesiaBegin');
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0].args, [5n]);
    assert.equal(begun.value, calls[0].result);
    assert.deepEqual(chain.mock.violations, []);
  });

  it('refuses a call that breaks the calling convention and reports why', async () => {
    const chain = await Chain.create();
    const c = await chain.deploy(deploymentCode(), { abi: ABI });
    // AmnesiaFinalize's selector sent to AmnesiaBegin's address.
    const bad = await c.call('badBegin');
    assert.equal(bad.ok, false);
    assert.equal(chain.mock.violations.length, 1);
    assert.match(chain.mock.violations[0], /^AmnesiaBegin: selector [0-9a-f]{8}, expected/);
    assert.equal(chain.mock.calls.length, 0);
  });

  it('runs a hardfork with PUSH0', async () => {
    const chain = await Chain.create();
    const c = await chain.deploy(deployment([], assemble(['PUSH0', 'PUSH0', 'RETURN'])));
    // 0x5f is an invalid opcode before Shanghai.
    assert.equal((await c.callData(new Uint8Array())).ok, true);
  });
});
