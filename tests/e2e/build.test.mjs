// `zerlinthc build` as a user runs it: the files it writes, its summary line, its refusals
// and its exit statuses.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { build, buildOk, compilerPath, errorCodes, fixture } from './evm/compiler.mjs';

// The byte of the mnemonics a generated runtime uses.
function opcodeHex(mnemonic) {
  const fixed = {
    STOP: 0x00, ADD: 0x01, MUL: 0x02, SUB: 0x03, DIV: 0x04, MOD: 0x06, LT: 0x10, GT: 0x11, EQ: 0x14, ISZERO: 0x15,
    AND: 0x16, OR: 0x17, XOR: 0x18, NOT: 0x19, SHL: 0x1b, SHR: 0x1c, KECCAK256: 0x20, ADDRESS: 0x30, CALLER: 0x33,
    CALLVALUE: 0x34, CALLDATALOAD: 0x35, CALLDATASIZE: 0x36, CODECOPY: 0x39, EXTCODESIZE: 0x3b,
    RETURNDATASIZE: 0x3d, TIMESTAMP: 0x42, NUMBER: 0x43, CHAINID: 0x46, POP: 0x50, MLOAD: 0x51, MSTORE: 0x52,
    SLOAD: 0x54, SSTORE: 0x55, JUMP: 0x56, JUMPI: 0x57, JUMPDEST: 0x5b, PUSH0: 0x5f, CALL: 0xf1, RETURN: 0xf3,
    STATICCALL: 0xfa, REVERT: 0xfd, INVALID: 0xfe,
  };
  let byte = fixed[mnemonic];
  const family = mnemonic.match(/^(PUSH|DUP|SWAP|LOG)(\d+)$/);
  if (family) byte = { PUSH: 0x5f, DUP: 0x7f, SWAP: 0x8f, LOG: 0xa0 }[family[1]] + Number(family[2]);
  assert.notEqual(byte, undefined, `unknown mnemonic ${mnemonic}`);
  return byte.toString(16).padStart(2, '0');
}

describe('zerlinthc build', () => {
  test('writes the five files of the construct and sums up on stderr', () => {
    const out = buildOk(fixture('coin.zl'));
    assert.equal(out.name, 'Coin');
    assert.deepEqual(out.files, ['Coin.abi.json', 'Coin.bin', 'Coin.layout.json', 'Coin.meta.json', 'Coin.runtime.bin']);
    assert.match(out.bytecode, /^([0-9a-f]{2})+$/);
    assert.ok(out.bytecode.endsWith(out.runtime), 'the deployment code ends with the runtime');
    assert.ok(out.bytecode.startsWith('600150'), 'the constructor opens with PUSH1 1, POP');
    assert.equal(out.abiText.includes('\n'), false);
    assert.ok(out.abi.some((e) => e.type === 'function' && e.name === 'transfer'));
    assert.deepEqual(out.layout.map((e) => e.name), [
      'total_supply', 'balances', 'allowances', '<reserved: reentrancy-lock slot>', '<reserved: deployer-auth slot>',
    ]);
    assert.deepEqual(out.layout[1], {
      name: 'balances', type: 'map<address, uint256>', slot: '0x1', size: 32, offset: 0, encoding: 'mapping',
      key: 'address', value: { type: 'uint256', size: 32, offset: 0, encoding: 'inplace' },
    });
    assert.deepEqual(out.layout.slice(3).map((e) => e.slot), ['0xffffffff', '0xfffffffe']);
    assert.equal(out.meta.compiler_version, '0.9.6');
    assert.deepEqual(out.meta.mocked_crypto, []);
    const runtimeBytes = out.runtime.length / 2;
    assert.match(out.stderr, new RegExp(`runtime ${runtimeBytes} of 24576 bytes \\(EIP-170 limit\\), \\d+ functions?, 9 selectors`));
    assert.equal(out.stdout, '');
  });

  test('a registry builds: its keys are byte strings (ABI bytes) in register and key_of', () => {
    for (const flags of [[], ['-O0']]) {
      const out = buildOk(fixture('keys.zl'), flags);
      const fn = (name) => out.abi.find((e) => e.type === 'function' && e.name === name);
      assert.deepEqual(fn('register').inputs.map((i) => i.type), ['bytes']);
      assert.deepEqual(fn('key_of').outputs.map((o) => o.type), ['bytes']);
    }
  });

  test('a compiler error exits 1 and writes nothing; the lint never stops a build', () => {
    const broken = build({ source: 'module M {\n  action a() { x = 1 }\n}\n' });
    assert.equal(broken.status, 1);
    assert.match(broken.stdout, /^error\[E\d+\]/m);
    assert.deepEqual(broken.files, []);

    // `check` fails the hook program on critical lint findings; `build` does not stop for them.
    const checked = spawnSync(compilerPath, ['check', fixture('guarded.zl')], { encoding: 'utf8' });
    assert.equal(checked.status, 1);
    assert.match(checked.stdout, /^error\[C100\]/m);
    const plain = build(fixture('guarded.zl'));
    assert.equal(plain.status, 0, plain.stdout + plain.stderr);
    assert.doesNotMatch(plain.stdout, /C100/);
    const withLint = build(fixture('guarded.zl'), ['--lint']);
    assert.equal(withLint.status, 0);
    assert.match(withLint.stdout, /^warning\[C100\]/m);
    assert.doesNotMatch(withLint.stdout, /^error/m);
    assert.equal(withLint.files.length, 5);
  });

  test('asm lists the runtime with offsets, push data and labels on their JUMPDESTs', () => {
    const built = buildOk(fixture('coin.zl'));
    const out = spawnSync(compilerPath, ['asm', fixture('coin.zl')], { encoding: 'utf8' });
    assert.equal(out.status, 0, out.stdout + out.stderr);
    const lines = out.stdout.split('\n').filter((l) => l !== '');
    let bytes = '';
    let pendingLabels = [];
    const labels = [];
    for (const line of lines) {
      const label = line.match(/^(\S+):$/);
      if (label) {
        pendingLabels.push(label[1]);
        continue;
      }
      const m = line.match(/^  ([0-9a-f]{4})  ([A-Z]+[0-9]*)(?: 0x([0-9a-f]+))?$/);
      assert.ok(m, `unexpected listing line: ${line}`);
      assert.equal(parseInt(m[1], 16), bytes.length / 2, `offset of ${line}`);
      if (pendingLabels.length > 0) {
        assert.equal(m[2], 'JUMPDEST', `labels ${pendingLabels} land on ${line}`);
        labels.push(...pendingLabels);
        pendingLabels = [];
      }
      bytes += opcodeHex(m[2]) + (m[3] ?? '');
    }
    assert.equal(bytes, built.runtime, 'the listing spells out the runtime byte for byte');
    assert.ok(labels.includes('__revert__'));
    assert.ok(labels.some((l) => l.includes('transfer')), labels.join(' '));
  });

  test('without -o the files go to the current directory; -o creates missing directories', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zerlinth-build-'));
    try {
      const here = spawnSync(compilerPath, ['build', '-'], { cwd: dir, input: 'module Here {\n  view v() returns amount { 1 }\n}\n', encoding: 'utf8' });
      assert.equal(here.status, 0, here.stdout + here.stderr);
      assert.deepEqual(fs.readdirSync(dir).sort(), ['Here.abi.json', 'Here.bin', 'Here.layout.json', 'Here.meta.json', 'Here.runtime.bin']);
      const nested = path.join(dir, 'a', 'b');
      const there = spawnSync(compilerPath, ['build', fixture('coin.zl'), '-o', nested], { encoding: 'utf8' });
      assert.equal(there.status, 0, there.stdout + there.stderr);
      assert.equal(fs.readdirSync(nested).length, 5);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('usage problems exit 2', () => {
    const run = (args, input) => spawnSync(compilerPath, args, { input, encoding: 'utf8' });
    for (const args of [['build'], ['build', 'a.zl', 'b.zl'], ['build', 'missing-file.zl'], ['build', '-', '-o'],
      ['check', '-O0', '-'], ['asm', '-', '-o', 'out']]) {
      const out = run(args, '');
      assert.equal(out.status, 2, args.join(' '));
      assert.match(out.stderr, /^zerlinthc: error: /, args.join(' '));
    }
  });

  test('a directory that cannot be created exits 2', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zerlinth-build-'));
    try {
      const blocker = path.join(dir, 'file');
      fs.writeFileSync(blocker, '');
      const out = spawnSync(compilerPath, ['build', '-', '-o', path.join(blocker, 'out')], {
        input: 'module M {\n  view v() returns amount { 1 }\n}\n',
        encoding: 'utf8',
      });
      assert.equal(out.status, 2, out.stdout + out.stderr);
      assert.match(out.stderr, /^zerlinthc: error: cannot create the directory/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
