// `zerlinthc build` as a user runs it: the files it writes, its summary line, its refusals
// and its exit statuses.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { build, buildOk, compilerPath, errorCodes, fixture } from './evm/compiler.mjs';
import { PENDING_BACK_END } from './evm/pending.mjs';

describe('zerlinthc build', () => {
  test('writes the five files of the construct and sums up on stderr', PENDING_BACK_END, () => {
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
    assert.deepEqual(out.layout[1], { name: 'balances', type: 'map<address, uint256>', slot: '0x1', size: 32, offset: 0 });
    assert.deepEqual(out.layout.slice(3).map((e) => e.slot), ['0xffffffff', '0xfffffffe']);
    assert.equal(out.meta.compiler_version, '0.9.6');
    assert.deepEqual(out.meta.mocked_crypto, []);
    const runtimeBytes = out.runtime.length / 2;
    assert.match(out.stderr, new RegExp(`runtime ${runtimeBytes} of 24576 bytes \\(EIP-170 limit\\), \\d+ functions?, 9 selectors`));
    assert.equal(out.stdout, '');
  });

  test('the registry is refused with exactly the two E505 of register and key_of; nothing is written', PENDING_BACK_END, () => {
    for (const flags of [[], ['-O0']]) {
      const out = build(fixture('keys.zl'), flags);
      assert.equal(out.status, 1);
      assert.deepEqual(errorCodes(out.stdout), ['E505', 'E505']);
      assert.match(out.stdout, /`key_of` uses `pq_key`/);
      assert.match(out.stdout, /`register` uses `pq_key`/);
      assert.deepEqual(out.files, []);
    }
  });

  test('a compiler error exits 1 and writes nothing; the lint never stops a build', PENDING_BACK_END, () => {
    const broken = build({ source: 'module M {\n  action a() { x = 1 }\n}\n' });
    assert.equal(broken.status, 1);
    assert.match(broken.stdout, /^error\[E\d+\]/m);
    assert.deepEqual(broken.files, []);

    // `now` in a comparison is a lint finding, not a compile error.
    const linted = { source: 'module M {\n  public t: time\n  action a() when now > t { t = now }\n}\n' };
    assert.equal(build(linted).status, 0);
    const withLint = build(linted, ['--lint']);
    assert.equal(withLint.status, 0);
    assert.doesNotMatch(withLint.stdout, /^error/m);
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

  test('a directory that cannot be created exits 2', PENDING_BACK_END, () => {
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
