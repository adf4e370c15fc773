// Values the contract did not compute itself, and expressions the optimizer must see through
// in one go: long sums build and store what they say, and the results of external calls are
// checked like call data before they are used.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { bigIntToWord } from './evm/abi.mjs';
import { assemble, deployment } from './evm/bytecode.mjs';
import { ALICE, BOB } from './evm/chain.mjs';
import { slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const MAX = (1n << 256n) - 1n;

// `terms` copies of `term` joined by `+`.
const sum = (term, terms) => Array(terms).fill(term).join(' + ');

// Every sum is written twice, so the second copy merges with the first at every depth.
const SUMS = {
  source: `module Sums {
  public base: amount
  public a: amount
  public b: amount
  public c: amount
  public d: amount
  public e: amount

  action set_base(v: amount) { base = v }

  action twelve() {
    let x = ${sum('base', 12)}
    let y = ${sum('base', 12)}
    a = x
    b = y
  }

  action forty() {
    let x = ${sum('base', 40)}
    let y = ${sum('base', 40)}
    a = x
    b = y
  }

  action five_sums() {
    a = ${sum('base', 12)}
    b = ${sum('base', 12)}
    c = ${sum('base', 12)}
    d = ${sum('base', 12)}
    e = ${sum('base', 12)}
  }

  action constants() {
    let x = ${Array.from({ length: 40 }, (_, k) => k + 1).join(' + ')}
    let y = ${Array.from({ length: 40 }, (_, k) => k + 1).join(' + ')}
    a = x
    b = y
  }
}
`,
};

describe('the optimizer sees through long expressions', () => {
  executionTest('sums of 12 and 40 terms written twice build and store what they say', SUMS, async (s) => {
    const slot = (name) => slotOf(s.artifacts.layout, name);
    const stored = async () => Promise.all(['a', 'b', 'c', 'd', 'e'].map((name) => s.storage(slot(name))));

    await s.ok('set_base', [7n]);
    await s.ok('twelve');
    assert.deepEqual(await stored(), [84n, 84n, 0n, 0n, 0n]);
    await s.ok('forty');
    assert.deepEqual(await stored(), [280n, 280n, 0n, 0n, 0n]);
    await s.ok('five_sums');
    assert.deepEqual(await stored(), [84n, 84n, 84n, 84n, 84n]);
    await s.ok('constants');
    assert.deepEqual(await stored(), [820n, 820n, 84n, 84n, 84n]);

    // Merged or not, every addition is still checked: 12 · (⌊MAX / 12⌋ + 1) overflows.
    const largest = MAX / 12n;
    await s.ok('set_base', [largest + 1n]);
    await s.reverts('twelve', [], '');
    await s.reverts('five_sums', [], '');
    assert.deepEqual(await stored(), [820n, 820n, 84n, 84n, 84n]);
    await s.ok('set_base', [largest]);
    await s.ok('twelve');
    assert.equal(await s.storage(slot('b')), 12n * largest);
  });
});

const RESULTS = {
  source: `external contract Oracle {
  function flag() view returns bool
  function who() view returns address
  function level() view returns amount
  function ping()
}

module Results {
  public flag_seen: bool
  public branch: amount
  public holder: address
  public level: amount
  public pings: amount

  action read_flag(o: address) {
    let r = Oracle.at(o).flag()
    flag_seen = r
    if r { branch = 1 } else { branch = 2 }
  }

  action read_who(o: address) { holder = Oracle.at(o).who() }

  action read_level(o: address) { level = Oracle.at(o).level() }

  action poke(o: address) {
    Oracle.at(o).ping()
    pings += 1
  }
}
`,
};

// Callees written by hand, each answering every call the same way.
const answering = (word) =>
  deployment([], assemble([bigIntToWord(word), 'PUSH0', 'MSTORE', 0x20n, 'PUSH0', 'RETURN']));
// Returns `length` bytes of memory (zeros), so also answers shorter and longer than a word.
const answeringBytes = (length) => deployment([], assemble([BigInt(length), 'PUSH0', 'RETURN']));
const silent = () => deployment([], assemble(['STOP']));

describe('external results are checked like call data', () => {
  executionTest('a bool other than 0 or 1, a dirty address and a missing answer revert', RESULTS, async (s) => {
    const slot = (name) => slotOf(s.artifacts.layout, name);
    const deploy = async (code) => (await s.chain.deploy(code, { from: BOB })).address;
    const [one, zero, two, topBit] = [
      await deploy(answering(1n)),
      await deploy(answering(0n)),
      await deploy(answering(2n)),
      await deploy(answering(1n << 255n)),
    ];
    const alice = await deploy(answering(BigInt(ALICE)));
    const dirtyAlice = await deploy(answering(BigInt(ALICE) | (1n << 160n)));
    const all = await deploy(answering(MAX));
    const [none, short, long] = [await deploy(silent()), await deploy(answeringBytes(31)), await deploy(answeringBytes(64))];

    // bool: 1 and 0 take their branches; anything else is no bool.
    await s.ok('read_flag', [one]);
    assert.deepEqual([await s.storage(slot('flag_seen')), await s.storage(slot('branch'))], [1n, 1n]);
    await s.ok('read_flag', [zero]);
    assert.deepEqual([await s.storage(slot('flag_seen')), await s.storage(slot('branch'))], [0n, 2n]);
    // Without code, without an answer or with part of a word, there is no result to use.
    for (const [label, callee] of [['2', two], ['2^255', topBit], ['an account without code', ALICE],
      ['no answer', none], ['31 bytes', short]]) {
      const result = await s.call('read_flag', [callee]);
      assert.equal(result.ok, false, `read_flag with ${label} succeeded`);
      assert.deepEqual(result.revert, { name: '', args: [] });
    }
    assert.deepEqual([await s.storage(slot('flag_seen')), await s.storage(slot('branch'))], [0n, 2n]);

    // address: the high 96 bits must be clear.
    await s.ok('read_who', [alice]);
    assert.equal(await s.storage(slot('holder')), BigInt(ALICE));
    await s.reverts('read_who', [dirtyAlice], '');
    await s.reverts('read_who', [all], '');
    await s.reverts('read_who', [ALICE], '');
    assert.equal(await s.storage(slot('holder')), BigInt(ALICE));

    // amount: every word is one; a longer answer is read from its first word.
    await s.ok('read_level', [all]);
    assert.equal(await s.storage(slot('level')), MAX);
    await s.ok('read_level', [long]);
    assert.equal(await s.storage(slot('level')), 0n);
    await s.reverts('read_level', [none], '');

    // No result: any callee with code will do; an account without code is refused.
    await s.ok('poke', [none]);
    await s.ok('poke', [long]);
    assert.equal(await s.storage(slot('pings')), 2n);
    await s.reverts('poke', [ALICE], '');
    assert.equal(await s.storage(slot('pings')), 2n);
  });
});
