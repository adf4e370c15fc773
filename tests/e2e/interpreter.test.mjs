// The reference interpreter against outcomes written from the source: what it says a program
// does is what the differential tests hold the compiled code to.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { canonical, eventTopic, hex, selector } from './evm/abi.mjs';
import { ALICE, DEPLOYER, listElementSlot, mapSlot } from './evm/chain.mjs';
import { interpret } from './diff/execute.mjs';
import { START_TIME } from './diff/generate.mjs';

const MAX = (1n << 256n) - 1n;
const word = (v) => '0x' + BigInt(v).toString(16).padStart(64, '0');
const errorData = (signature, ...args) => '0x' + hex(selector(signature)) + args.map((a) => word(a).slice(2)).join('');

// Runs `body` inside a module; each call is [function, args, caller?].
function run(body, calls) {
  const source = `module Probe {\n${body}\n}\n`;
  const out = interpret(source, calls.map(([fn, args, caller = DEPLOYER], i) => ({
    function: fn, args, caller, time: START_TIME + BigInt(i + 1),
  })));
  assert.equal(out.kind, 'ok', out.message);
  return out;
}

const ok = (o) => assert.equal(o.status, 'success', JSON.stringify(o));
const reverted = (o, data = '0x') => {
  assert.equal(o.status, 'revert');
  assert.equal(o.revert, data);
};

describe('reference interpreter', () => {
  test('locals keep the value of the path taken through branches and loops', () => {
    const body = `
  public out: amount
  public items: [amount]
  action pick(c: bool) {
    let x = 1
    if c { x = 2 }
    out = x
  }
  action grade(score: amount) {
    let g = 0
    if score >= 90 { g = 1 } else if score >= 50 { g = 2 } else { g = 3 }
    out = g
  }
  action add(v: amount) { append items { value: v } }
  action total() {
    let sum = 0
    for each v in items { sum += v }
    out = sum
  }`;
    const r = run(body, [['pick', [0n]], ['pick', [1n]], ['grade', [95n]], ['grade', [60n]], ['grade', [10n]],
      ['add', [3n]], ['add', [4n]], ['add', [5n]], ['total', []]]);
    const outs = r.calls.map((c) => c.storage[word(0)]);
    assert.deepEqual(outs.slice(0, 5), [word(1), word(2), word(1), word(2), word(3)]);
    assert.equal(r.calls[7].storage[word(1)], word(3));
    assert.equal(r.calls[7].storage[word(listElementSlot(1n, 2n))], word(5));
    assert.equal(r.calls[8].storage[word(0)], word(12));
  });

  test('a revert ends the call: later statements never run and storage is restored', () => {
    const body = `
  public out: amount = 7
  error Stop(v: amount, who: address)
  action halt(v: amount) {
    out = v
    if v > 2 {
      revert_with Stop(v, caller)
      out = 99
    }
  }`;
    const r = run(body, [['halt', [5n], ALICE], ['halt', [1n]]]);
    reverted(r.calls[0], errorData('Stop(uint256,address)', 5n, BigInt(ALICE)));
    assert.equal(r.calls[0].storage[word(0)], word(7));
    ok(r.calls[1]);
    assert.equal(r.calls[1].storage[word(0)], word(1));
    assert.equal(r.deploy.storage[word(0)], word(7));
  });

  test('checked arithmetic, division by zero and negation revert; && and || short-circuit', () => {
    const body = `
  public out: amount
  action add(a: amount, b: amount) { out = a + b }
  action sub(a: amount, b: amount) { out = a - b }
  action div(a: amount, b: amount) { out = a % b }
  action neg(a: amount) { out = -a }
  action safe(d: amount)
    when d == 0 || 10 / d > 1
  { out = 1 }
  action lazy(d: amount) { out = if d != 0 && 10 / d > 1 { 2 } else { 3 } }`;
    const r = run(body, [['add', [MAX, 1n]], ['add', [MAX - 1n, 1n]], ['sub', [1n, 2n]], ['div', [7n, 0n]], ['div', [7n, 4n]],
      ['neg', [1n]], ['neg', [0n]], ['safe', [0n]], ['safe', [20n]], ['lazy', [0n]]]);
    const statuses = r.calls.map((c) => c.status);
    assert.deepEqual(statuses, ['revert', 'success', 'revert', 'revert', 'success', 'revert', 'success', 'success', 'revert', 'success']);
    assert.equal(r.calls[1].storage[word(0)], word(MAX));
    assert.equal(r.calls[4].storage[word(0)], word(3));
    assert.equal(r.calls[9].storage[word(0)], word(3));
    reverted(r.calls[8]);
  });

  test('maps, @slot, guards, events and views follow the layout and the ABI', () => {
    const body = `
  public first: amount
  @slot(9) public pinned: amount = 3
  public balances: map<address, amount>
  event Paid(payee: address indexed, value: amount)
  action pay(v: amount) only deployer {
    balances[caller] += v
    emit Paid(caller, v)
  }
  view owed(who: address) returns amount given who != zero_address { balances[who] + pinned }`;
    const r = run(body, [['pay', [4n], ALICE], ['pay', [4n]], ['owed', [BigInt(DEPLOYER)]], ['owed', [0n]]]);
    reverted(r.calls[0]);
    assert.equal(r.deploy.storage[word(9)], word(3));
    assert.equal(r.calls[1].storage[word(mapSlot(1n, DEPLOYER))], word(4));
    assert.deepEqual(r.calls[1].logs, [{ topics: [word(eventTopic(canonical('Paid', ['address', 'uint256']))), word(DEPLOYER)], data: word(4n) }]);
    assert.equal(r.calls[2].return, word(7n));
    reverted(r.calls[3]);
  });

  test('forms it does not model are refused, and so are programs that do not compile', () => {
    const unsupported = interpret('module P {\n  public t: text\n  action a() { t = "x" }\n}\n', []);
    assert.equal(unsupported.kind, 'unsupported');
    const refused = interpret('module P {\n  action a() { x = 1 }\n}\n', []);
    assert.equal(refused.kind, 'refused');
    assert.match(refused.message, /E102/);
  });
});
