// What wallets, clients and standards see: every ABI entry of every example and fixture
// through an independent ABI library (ethers) against the EVM run, value and short call data
// refused, ERC-165 and safe ERC-721 transfers, the ceremony's views and its `on_destroy`,
// public getters, decrypting reveals, the build metadata and the new diagnostics.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { AbiCoder, Interface, keccak256, toUtf8Bytes } from 'ethers';
import { concat, fromHex, hex, zeroAddress } from './evm/abi.mjs';
import { assemble, deployment } from './evm/bytecode.mjs';
import { ALICE, BOB, CAROL, Chain, DEPLOYER } from './evm/chain.mjs';
import { BUILDS, build, buildOk, errorCodes, examplesDir, fixture, fixturesDir } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

// Every program that builds: the examples the compiler does not refuse by intent, and the
// fixtures (a refused program's opening comment names its error codes).
function buildablePrograms() {
  const files = [
    ...fs.readdirSync(examplesDir).filter((f) => f.endsWith('.zl')).map((f) => path.join(examplesDir, f)),
    ...fs.readdirSync(fixturesDir).filter((f) => f.endsWith('.zl')).map((f) => path.join(fixturesDir, f)),
  ].sort();
  return files.filter((file) => build(file).status === 0);
}

// An argument of each ABI type that a contract can act on.
function sample(type) {
  switch (type) {
    case 'address': return ALICE;
    case 'uint256': return 1n;
    case 'uint8': return 1n;
    case 'bool': return true;
    // Zero: for an encrypted argument it is the handle of an encrypted 0.
    case 'bytes32': return '0x' + '00'.repeat(32);
    case 'bytes4': return '0x80ac58cd';
    case 'string': return '';
    case 'bytes': return '0x0102';
    default: throw new Error(`no sample for ${type}`);
  }
}

// Plain values for comparing what two builds answered.
function plain(value) {
  return JSON.parse(JSON.stringify(value, (_, v) => (typeof v === 'bigint' ? v.toString() : v)));
}

async function run(chain, to, data, options = {}) {
  return chain.run({ from: options.from ?? DEPLOYER, to, data: fromHex(data), ...options });
}

describe('every ABI entry through an independent client library', () => {
  const programs = buildablePrograms();
  test('the examples and fixtures that build are all here', () => {
    assert.ok(programs.length >= 10, programs.join('\n'));
  });

  for (const file of programs) {
    test(`${path.basename(file)}: encoded, run and decoded by ethers; value and short call data refused`, async () => {
      const seen = [];
      for (const { label, flags } of BUILDS) {
        const artifacts = buildOk(file, flags);
        // The ABI JSON parses as an ABI; every error and event has a selector or topic.
        const iface = new Interface(artifacts.abi);
        const chain = await Chain.create();
        const contract = await chain.deploy(artifacts.bytecode, { abi: artifacts.abi });
        const observed = [];
        const functions = iface.fragments.filter((f) => f.type === 'function');
        for (const fn of functions) {
          const where = `${label}: ${fn.format('sighash')}`;
          const data = iface.encodeFunctionData(fn, fn.inputs.map((i) => sample(i.type)));
          const result = await run(chain, contract.address, data, { isStatic: fn.stateMutability === 'view' });
          let answer;
          if (result.ok) {
            // What the function returns decodes as its outputs, and nothing comes back without them.
            answer = iface.decodeFunctionResult(fn, result.returnValue).toArray();
            if (fn.outputs.length === 0) assert.equal(result.returnValue.length, 0, where);
          } else if (result.returnValue.length > 0) {
            // A revert with data carries an error the ABI declares.
            const error = iface.parseError(result.returnValue);
            assert.ok(error !== null, `${where}: revert data 0x${hex(result.returnValue)} is no declared error`);
            answer = { error: error.name, args: error.args.toArray() };
          } else {
            answer = { reverted: result.error };
          }
          for (const log of result.logs) {
            const parsed = iface.parseLog({ topics: log.topics.map((t) => '0x' + t.toString(16).padStart(64, '0')), data: '0x' + hex(log.data) });
            assert.ok(parsed !== null, `${where}: a log the ABI declares no event for`);
          }
          observed.push([fn.format('sighash'), answer, result.logs.length]);

          // Value: a non-payable function refuses it with empty revert data and keeps nothing.
          const before = await chain.balance(contract.address);
          const paid = await run(chain, contract.address, data, { value: 1n });
          if (fn.stateMutability !== 'payable') {
            assert.equal(paid.ok, false, `${where} accepted value`);
            assert.equal(paid.returnValue.length, 0, `${where}: value refused with data`);
            assert.equal(await chain.balance(contract.address), before, where);
          }

          // Call data one byte short of the selector and the head words reverts before any effect.
          const short = data.slice(0, data.length - 2);
          const cut = await run(chain, contract.address, short);
          assert.equal(cut.ok, false, `${where} ran with short call data`);
          assert.deepEqual(cut.logs, [], where);
        }
        assert.deepEqual(chain.mock.violations, []);
        seen.push(plain(observed));
      }
      assert.deepEqual(seen[1], seen[0], 'the -O0 build answers differently');
    });
  }
});

const VAULT = path.join(examplesDir, 'savings_vault.zl');

describe('value', () => {
  executionTest('a deposit that reads msg.value is payable and keeps what it is sent', VAULT, async (s) => {
    const deposit = s.contract.entry('deposit');
    assert.equal(deposit.stateMutability, 'payable');
    const before = await s.chain.balance(s.address);
    const paid = await s.ok('deposit', [], { from: ALICE, value: 25n });
    assert.deepEqual(paid.events.map((e) => e.name), ['Deposited']);
    assert.equal(await s.chain.balance(s.address), before + 25n);
    s.observe('balance', await s.chain.balance(s.address));
    // Every other function is non-payable and refuses value.
    for (const fn of s.artifacts.abi.filter((e) => e.type === 'function' && e.name !== 'deposit')) {
      assert.notEqual(fn.stateMutability, 'payable', fn.name);
    }
  });
});

const COIN = fixture('coin.zl');

describe('call data length', () => {
  executionTest('a transfer one byte short, or a bare selector, changes nothing', COIN, async (s) => {
    const iface = new Interface(s.artifacts.abi);
    const data = fromHex(iface.encodeFunctionData('transfer', [ALICE, 1n]));
    const supply = await s.view('balanceOf', [DEPLOYER]);
    // The short-address attack: without the last byte the amount would read as 256.
    const short = await s.contract.callData(data.slice(0, data.length - 1));
    assert.equal(short.ok, false);
    const bare = await s.contract.callData(data.slice(0, 4));
    assert.equal(bare.ok, false);
    assert.equal(await s.view('balanceOf', [ALICE]), 0n);
    assert.equal(await s.view('balanceOf', [DEPLOYER]), supply);
    // Longer call data is accepted, as other EVM compilers do.
    const long = await s.contract.callData(concat(data, Uint8Array.of(0xee)));
    assert.equal(long.ok, true);
    assert.equal(await s.view('balanceOf', [ALICE]), 1n);
    // decimals is announced as the standard's uint8 and still answers 6.
    assert.equal(s.contract.entry('decimals').outputs[0].type, 'uint8');
    assert.equal(await s.view('decimals'), 6n);
  });
});

const ART = fixture('art.zl');
const RECEIVED = '0x150b7a02';

// Runtime code of a recipient: logs its whole call data, then answers `answer` (a 4-byte
// selector, left-aligned), or answers nothing when `answer` is null.
function recipient(answer) {
  const log = ['CALLDATASIZE', 'PUSH0', 'PUSH0', 'CALLDATACOPY', 'CALLDATASIZE', 'PUSH0', 'LOG0'];
  const reply = answer === null
    ? ['STOP']
    : [BigInt(answer), 224n, 'SHL', 'PUSH0', 'MSTORE', 32n, 'PUSH0', 'RETURN'];
  return deployment([], assemble([...log, ...reply]));
}

describe('ERC-721 as the standard requires', () => {
  executionTest('supportsInterface answers ERC-165, ERC-721 and its metadata, nothing else', ART, async (s) => {
    for (const id of [0x01ffc9a7n, 0x80ac58cdn, 0x5b5e139fn]) assert.equal(await s.view('supportsInterface', [id]), true);
    for (const id of [0xffffffffn, 0x36372b07n, 0n]) assert.equal(await s.view('supportsInterface', [id]), false);
    // A bytes4 with anything after its four bytes is no bytes4.
    const dirty = await s.contract.callData(concat(fromHex('01ffc9a7'), fromHex('01ffc9a7' + '00'.repeat(27) + '01')));
    assert.equal(dirty.ok, false);
  });

  executionTest('ownerOf a missing token and balanceOf the zero address revert; operators approve', ART, async (s) => {
    await s.reverts('ownerOf', [7n], 'TokenDoesNotExist');
    await s.reverts('balanceOf', [zeroAddress], 'InvalidOwner');
    await s.ok('mint', [ALICE, 7n]);
    await s.reverts('approve', [CAROL, 7n], 'NotTokenOwner', [], { from: BOB });
    await s.ok('setApprovalForAll', [BOB, true], { from: ALICE });
    const approved = await s.ok('approve', [CAROL, 7n], { from: BOB });
    assert.deepEqual(approved.events, [{ name: 'Approval', args: [ALICE, CAROL, 7n] }]);
    assert.equal(await s.view('getApproved', [7n]), CAROL);
  });

  executionTest('safeTransferFrom asks a recipient with code, in both forms', ART, async (s) => {
    const coder = AbiCoder.defaultAbiCoder();
    const willing = (await s.chain.deploy(recipient(RECEIVED))).address;
    const silent = (await s.chain.deploy(recipient(null))).address;
    const wrong = (await s.chain.deploy(recipient('0x12345678'))).address;
    await s.ok('mint', [ALICE, 1n]);
    const three = 'safeTransferFrom(address,address,uint256)';
    const four = 'safeTransferFrom(address,address,uint256,bytes)';

    await s.reverts(three, [ALICE, silent, 1n], 'InvalidReceiver', [], { from: ALICE });
    await s.reverts(four, [ALICE, wrong, 1n, fromHex('ab')], 'InvalidReceiver', [], { from: ALICE });
    assert.equal(await s.view('ownerOf', [1n]), ALICE);

    // To an account without code: no question asked.
    await s.ok(three, [ALICE, BOB, 1n], { from: ALICE });
    assert.equal(await s.view('ownerOf', [1n]), BOB);

    // To a willing contract: it is called with (operator, from, tokenId, data) and keeps the token.
    const payload = fromHex('00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff0102');
    const moved = await s.ok(four, [BOB, willing, 1n, payload], { from: BOB });
    assert.equal(await s.view('ownerOf', [1n]), willing);
    const asked = moved.logs.find((l) => l.address === willing);
    assert.equal(hex(asked.data.slice(0, 4)), RECEIVED.slice(2));
    const [operator, from, tokenId, data] = coder.decode(['address', 'address', 'uint256', 'bytes'], asked.data.slice(4));
    assert.deepEqual([operator.toLowerCase(), from.toLowerCase(), tokenId, data], [BOB, BOB, 1n, '0x' + hex(payload)]);
    s.observe('asked', hex(asked.data));

    // The three-argument form sends empty data; an operator is the operator it names.
    await s.ok('mint', [ALICE, 2n]);
    await s.ok('setApprovalForAll', [CAROL, true], { from: ALICE });
    const second = await s.ok(three, [ALICE, willing, 2n], { from: CAROL });
    const call = second.logs.find((l) => l.address === willing);
    const decoded = coder.decode(['address', 'address', 'uint256', 'bytes'], call.data.slice(4));
    assert.deepEqual([decoded[0].toLowerCase(), decoded[1].toLowerCase(), decoded[2], decoded[3]], [CAROL, ALICE, 2n, '0x']);

    // A `bytes` argument whose length runs past the call data is refused.
    const iface = new Interface(s.artifacts.abi);
    const good = fromHex(iface.encodeFunctionData(four, [ALICE, BOB, 3n, '0x01']));
    await s.ok('mint', [ALICE, 3n]);
    const lying = good.slice();
    lying[4 + 32 * 5 - 1] = 0x40;
    assert.equal((await s.contract.callData(lying, { from: ALICE })).ok, false);
    assert.equal(await s.view('ownerOf', [3n]), ALICE);
  });
});

const CEREMONY_WITH_HANDLER = {
  source: `ceremony Vigil {
  threshold: 1
  guardians: 1
  public closed: amount = 0
  event Closed(at: amount)

  on_destroy {
    closed = 7
    emit Closed(closed)
  }
}
`,
};

describe('the ceremony', () => {
  executionTest('its read-only functions are views read through a static call', fixture('ceremony.zl'), async (s) => {
    for (const name of ['phase', 'session_id', 'is_destroyed', 'owner']) {
      assert.equal(s.contract.entry(name).stateMutability, 'view', name);
    }
    assert.equal((await s.ok('owner', [], { isStatic: true })).value, DEPLOYER);
    assert.equal((await s.ok('phase', [], { isStatic: true })).value, 0n);
    assert.equal((await s.ok('session_id', [], { isStatic: true })).value, 0n);
    assert.equal((await s.ok('is_destroyed', [], { isStatic: true })).value, false);
  });

  executionTest('destroy() runs on_destroy after its checks and before its own event', CEREMONY_WITH_HANDLER, async (s) => {
    const session = await s.view('setup');
    await s.ok('submit_share', [1n], { from: ALICE });
    await s.ok('finalize');
    assert.equal(await s.view('closed'), 0n);
    await s.reverts('destroy', [], '', [], { from: BOB });
    assert.equal(await s.view('closed'), 0n);
    const destroyed = await s.ok('destroy');
    assert.deepEqual(destroyed.events, [
      { name: 'Closed', args: [7n] },
      { name: 'AmnesiaCeremonyDestroyed', args: [session] },
    ]);
    assert.equal(await s.view('closed'), 7n);
    assert.equal(await s.view('is_destroyed'), true);
  });
});

const GETTERS = {
  source: `module Fund {
  public goal: amount = 5
  public admin: address
  public open: bool = true
  public pledged: map<address, amount>
  public tags: map<amount, hash>
  raised: amount = 9
  public secret: encrypted amount

  action pledge(n: amount) {
    pledged[caller] += n
  }
}
`,
};

describe('public fields', () => {
  executionTest('each public word-sized field and map of such values is read by a view of its name', GETTERS, async (s) => {
    const views = s.artifacts.abi.filter((e) => e.type === 'function' && e.stateMutability === 'view').map((e) => e.name);
    assert.deepEqual(views.sort(), ['admin', 'goal', 'open', 'pledged', 'tags']);
    assert.equal(await s.view('goal'), 5n);
    assert.equal(await s.view('open'), true);
    assert.equal(await s.view('admin'), zeroAddress);
    await s.ok('pledge', [3n], { from: ALICE });
    assert.equal(await s.view('pledged', [ALICE]), 3n);
    assert.equal(await s.view('pledged', [BOB]), 0n);
    assert.equal(await s.view('tags', [1n]), 0n);
  });
});

const REVEAL = {
  source: `encrypted vault Hidden {
  stash: amount

  reveal total() returns encrypted amount to owner { stash }
}
`,
};

describe('reveals', () => {
  executionTest('a reveal that decrypts is announced with the plaintext type it returns', REVEAL, async (s) => {
    const total = s.contract.entry('total');
    assert.deepEqual(total.outputs.map((o) => o.type), ['uint256']);
    assert.equal(total.stateMutability, 'view');
    // The plaintext comes back, not a ciphertext handle: the never-written field holds an encrypted 0.
    assert.equal(await s.view('total'), 0n);
    assert.equal(s.mock.callsTo('RevealDecrypt').length, 1);
  });
});

describe('build metadata', () => {
  test('names the source, its Keccak-256, the compiler, the optimizer and only the implemented standards', () => {
    const text = fs.readFileSync(COIN, 'utf8');
    const file = buildOk(COIN);
    assert.deepEqual(
      { ...file.meta, mocked_crypto: undefined, metadata_flag: undefined, finalized: undefined, profile: undefined },
      {
        compiler: 'zerlinthc', compiler_version: '0.9.6', source: COIN, source_keccak256: keccak256(toUtf8Bytes(text)),
        optimizer: true, standards: { 'ERC-20': 'final' }, mocked_crypto: undefined, metadata_flag: undefined,
        finalized: undefined, profile: undefined,
      },
    );
    const unoptimized = buildOk({ source: text }, ['-O0']);
    assert.equal(unoptimized.meta.source, '<stdin>');
    assert.equal(unoptimized.meta.optimizer, false);
    assert.equal(unoptimized.meta.source_keccak256, file.meta.source_keccak256);
    assert.deepEqual(buildOk(VAULT).meta.standards, {});
    assert.deepEqual(buildOk(ART).meta.standards, { 'ERC-165': 'final', 'ERC-721': 'final' });
  });
});

// Each row: a program, the code it must fail (or warn) with, and the line of the declaration
// the diagnostic points at.
const DIAGNOSTICS = [
  {
    name: 'a version block with declarations (E439)', code: 'E439', line: 3,
    source: 'module M {\n  public n: amount = 0\n  version 2 {\n    view two() returns amount { 2 }\n  }\n}\n',
  },
  {
    name: 'a migrate block (E439)', code: 'E439', line: 3,
    source: 'module M {\n  public n: amount = 0\n  migrate from 1 to 2 {\n    n = 1\n  }\n}\n',
  },
  {
    name: 'a Transfer event of another shape in a token (E612)', code: 'E612', line: 3,
    source: 'token T {\n  symbol: "T"\n  event Transfer(memo: amount)\n}\n',
  },
  {
    name: 'an InsufficientBalance error with a field in a token (E612)', code: 'E612', line: 3,
    source: 'token T {\n  symbol: "T"\n  error InsufficientBalance(need: amount)\n}\n',
  },
  {
    name: 'an approve function of another signature in a token (E612)', code: 'E612', line: 4,
    source: 'token T {\n  symbol: "T"\n  field total: amount\n  action approve(n: amount) only deployer {\n    total = n\n  }\n}\n',
  },
  {
    name: 'decimals above 255 (E614)', code: 'E614', line: 1,
    source: 'token T {\n  symbol: "T"\n  decimals: 256\n}\n',
  },
  {
    name: 'a public field named like a synthesized function (warning E613)', code: 'E613', line: 2, warning: true,
    message: /the name is taken by the synthesized `owner\(\)`/,
    source: 'ceremony C {\n  public owner: address\n  on_destroy {\n  }\n}\n',
  },
];

describe('diagnostics of the contract surface', () => {
  for (const row of DIAGNOSTICS) {
    test(row.name, () => {
      const out = build({ source: row.source });
      const pattern = new RegExp(`^${row.warning ? 'warning' : 'error'}\\[${row.code}\\][^\\n]*\\n\\s*--> <stdin>:(\\d+):`, 'm');
      const found = out.stdout.match(pattern);
      assert.ok(found, out.stdout + out.stderr);
      assert.equal(Number(found[1]), row.line, out.stdout);
      if (row.message) assert.match(out.stdout, row.message);
      if (row.warning) {
        assert.equal(out.status, 0, out.stdout);
      } else {
        assert.equal(out.status, 1, out.stdout);
        assert.deepEqual(out.files, []);
        assert.ok(errorCodes(out.stdout).includes(row.code));
      }
    });
  }

  test('a standard event of the standard shape, and a function of the standard signature, are kept', () => {
    const out = build({
      source: 'token T {\n  symbol: "T"\n  event Transfer(sender: address indexed, recipient: address indexed, value: amount)\n}\n',
    });
    assert.equal(out.status, 0, out.stdout);
  });
});
