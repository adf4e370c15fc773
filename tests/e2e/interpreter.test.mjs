// The reference interpreter against outcomes written from the source: what it says a program
// does is what the differential tests hold the compiled code to.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { AbiCoder } from 'ethers';
import { bigIntToWord, canonical, concat, encodeArgs, eventTopic, hex, keccak, selector, wordToBigInt } from './evm/abi.mjs';
import { ALICE, BOB, DEPLOYER, keccakWords, listElementSlot, mapSlot } from './evm/chain.mjs';
import { interpret } from './diff/execute.mjs';
import { callsFor, generateProgram, render, START_TIME } from './diff/generate.mjs';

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

// Texts and byte strings, as the tests compute them on their own.
const utf8 = (s) => new TextEncoder().encode(s);
// A text of exactly n bytes, mostly two-byte characters.
const textOfLength = (n) => 'é'.repeat(Math.floor(n / 2)) + (n % 2 ? 'z' : '');
const padded = (bytes) => hex(bytes) + '00'.repeat((32 - (bytes.length % 32)) % 32);
// The ABI encoding of one string or bytes value, as a view returns it.
const abiBytes = (bytes) => word(32) + word(bytes.length).slice(2) + padded(bytes);
// The slots a byte string occupies at `slot`, as Solidity stores `string` and `bytes`.
function textSlots(slot, bytes) {
  if (bytes.length <= 31) return { [word(slot)]: '0x' + hex(bytes) + '00'.repeat(31 - bytes.length) + hex([2 * bytes.length]) };
  const out = { [word(slot)]: word(2 * bytes.length + 1) };
  const base = wordToBigInt(keccakWords([BigInt(slot)]));
  for (let k = 0; k * 32 < bytes.length; k++) {
    const chunk = bytes.slice(k * 32, k * 32 + 32);
    out[word(base + BigInt(k))] = '0x' + padded(chunk);
  }
  return out;
}
// The entry slot of a map keyed by text: keccak(key bytes . slot word).
const textKeySlot = (slot, key) => wordToBigInt(keccak(concat(utf8(key), bigIntToWord(slot))));

const coder = AbiCoder.defaultAbiCoder();
// The ABI encoding of `values` as `types`, as ethers (an independent encoder) writes it.
const abi = (types, values) => coder.encode(types, values);
// Every slot in `slots` reads `value` after the call (a slot the call did not touch is absent).
const slotsAre = (storage, slots, value) => {
  for (const slot of slots) assert.equal(storage[word(slot)], word(value), `slot ${slot.toString(16)}`);
};

// A program with a struct field, a list of structs, a map of structs, a map of maps and a list
// of words. Fields: before 0, cfg 1..3 (one slot per member), xs 4, m 5, mm 6, ys 7, out 8.
const STRUCTS = `
  struct P {
    a: amount
    who: address
    note: text
  }
  public before: amount
  public cfg: P
  public xs: [P]
  public m: map<address, P>
  public mm: map<amount, map<address, amount>>
  public ys: [amount]
  public out: amount
  action setup(n: text) {
    cfg.a = 5
    cfg.note = n
    append xs { a: 1, who: caller, note: "one" }
    append xs { note: n, a: 2, who: caller }
    m[caller].a = 9
    m[caller].a += 1
    m[caller].note = n
    mm[3][caller] = 4
    out = 1
  }
  action take(i: amount, j: amount) {
    let o = xs[i]
    xs[i].a = 100
    xs[i].note = "changed"
    xs[j] = o
    out = o.a
  }
  action local(i: amount) {
    let o = xs[i]
    o.a = 7
    cfg = o
    out = xs[i].a
  }
  action total() {
    let sum = 0
    for each x in xs { sum += x.a }
    out = sum
  }
  action set_ys(a: amount, b: amount, c: amount, three: bool) {
    if three { ys = [a, b, c] } else { ys = [a] }
  }
  action clear_entry() { delete m[caller] }
  action clear_list() { delete xs }
  action clear_cfg() { delete cfg }
  action clear_pair(k: amount) { delete mm[k][caller] }
  view one(i: amount) returns P { xs[i] }
  view all() returns [P] { xs }
  view config() returns P { cfg }
  view entry(a: address) returns P { m[a] }
  view a_of(i: amount) returns amount { xs[i].a }
  view pair(k: amount, a: address) returns amount { mm[k][a] }
  view numbers() returns [amount] { ys }`;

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

  test('texts of every length round-trip through a parameter, a field and a view in the string layout', () => {
    const body = `
  public label: text = "héllo"
  public size: amount
  action set(s: text) {
    label = s
    size = s.len
  }
  view get() returns text { label }`;
    // Long, empty, short, across the 31/32 boundary, long again and back to short: a shorter
    // value zeroes the data slots the longer one used.
    const lengths = [300, 0, 1, 31, 32, 33, 64, 65, 300, 1];
    const calls = lengths.flatMap((n) => [['set', [textOfLength(n)]], ['get', []]]);
    const r = run(body, calls);
    assert.deepEqual(r.deploy.storage, { ...textSlots(0, utf8('héllo')), [word(1)]: word(0) });
    let previous = utf8('héllo');
    lengths.forEach((n, k) => {
      const bytes = utf8(textOfLength(n));
      assert.equal(bytes.length, n);
      const zeroed = Object.fromEntries(Object.keys(textSlots(0, previous)).map((slot) => [slot, word(0)]));
      const set = r.calls[2 * k];
      ok(set);
      assert.deepEqual(set.storage, { ...zeroed, ...textSlots(0, bytes), [word(1)]: word(n) }, `set of ${n} bytes`);
      const get = r.calls[2 * k + 1];
      assert.equal(get.return, abiBytes(bytes), `get of ${n} bytes`);
      assert.deepEqual(get.storage, textSlots(0, bytes));
      previous = bytes;
    });
  });

  test('maps keyed by text hash the key bytes with the slot; text map values use the string layout', () => {
    const body = `
  public owner: map<text, address>
  public bio: map<address, text>
  public tags: map<text, text>
  action claim(name: text) {
    owner[name] = caller
    bio[caller] = name ++ name
    tags[name] = name
  }
  view who(name: text) returns address { owner[name] }
  view about(a: address) returns text { bio[a] }`;
    const long = textOfLength(33);
    const r = run(body, [['claim', ['ab'], ALICE], ['claim', [long], BOB], ['who', ['ab']], ['who', ['ab\u0000']], ['about', [BigInt(BOB)]]]);
    const claimed = (call, name, who) => {
      const entry = textKeySlot(2, name);
      assert.deepEqual(call.storage, {
        [word(textKeySlot(0, name))]: word(who),
        ...textSlots(mapSlot(1, who), utf8(name + name)),
        ...textSlots(entry, utf8(name)),
      });
    };
    claimed(r.calls[0], 'ab', ALICE);
    claimed(r.calls[1], long, BOB);
    assert.equal(r.calls[2].return, word(ALICE));
    assert.equal(r.calls[3].return, word(0));
    assert.equal(r.calls[4].return, abiBytes(utf8(long + long)));
  });

  test('events and errors carry texts: an indexed one as the hash of its bytes, the others ABI-encoded', () => {
    const body = `
  event Posted(author: address indexed, title: text indexed, body: text, n: amount)
  error TooLong(title: text, limit: amount)
  action post(title: text, body: text) {
    if title.len > 10 { revert_with TooLong(title, 10) }
    emit Posted(caller, title, body, body.len)
  }`;
    const body40 = textOfLength(40);
    const r = run(body, [['post', ['héllo', body40], ALICE], ['post', ['', ''], ALICE], ['post', ['a title too long', 'x']]]);
    const topic = word(eventTopic('Posted(address,string,string,uint256)'));
    assert.deepEqual(r.calls[0].logs, [{
      topics: [topic, word(ALICE), '0x' + hex(keccak('héllo'))],
      data: '0x' + hex(encodeArgs(['string', 'uint256'], [body40, 40n])),
    }]);
    assert.deepEqual(r.calls[1].logs, [{
      topics: [topic, word(ALICE), '0x' + hex(keccak(''))],
      data: '0x' + hex(encodeArgs(['string', 'uint256'], ['', 0n])),
    }]);
    reverted(r.calls[2], '0x' + hex(selector('TooLong(string,uint256)')) + hex(encodeArgs(['string', 'uint256'], ['a title too long', 10n])));
  });

  test('==, ++, .len, keccak, indexing and msg.data work on the bytes', () => {
    const body = `
  public out: amount
  public flag: bool
  public h: hash
  action ops(a: text, b: text) {
    out = (a ++ b).len
    flag = a == b
    h = keccak(a, out, b)
  }
  action differ(a: text, b: text) { flag = a != b }
  view at(b: bytes, i: amount) returns bytes { b[i] }
  view data(x: amount, t: text) returns bytes { msg.data }`;
    // Equal words when padded, different texts: "ab" and "ab\0".
    const pairs = [['ab', 'ab'], ['ab', 'ab\u0000'], ['', ''], ['é', 'e'], [textOfLength(40), textOfLength(40)]];
    const calls = pairs.flatMap(([a, b]) => [['ops', [a, b]], ['differ', [a, b]]]);
    calls.push(['at', [Uint8Array.of(1, 2, 3), 2n]], ['at', [Uint8Array.of(1, 2, 3), 3n]], ['data', [5n, 'é']]);
    const r = run(body, calls);
    pairs.forEach(([a, b], k) => {
      const length = utf8(a + b).length;
      const ops = r.calls[2 * k].storage;
      assert.equal(ops[word(0)], word(length), `len of ${a} ++ ${b}`);
      assert.equal(ops[word(1)], word(a === b ? 1 : 0), `${a} == ${b}`);
      assert.equal(ops[word(2)], '0x' + hex(keccak(concat(utf8(a), bigIntToWord(length), utf8(b)))));
      assert.equal(r.calls[2 * k + 1].storage[word(1)], word(a === b ? 0 : 1), `${a} != ${b}`);
    });
    const at = r.calls.length - 3;
    assert.equal(r.calls[at].return, abiBytes(Uint8Array.of(3)));
    reverted(r.calls[at + 1]);
    const sent = concat(selector('data(uint256,string)'), encodeArgs(['uint256', 'string'], [5n, 'é']));
    assert.equal(r.calls[at + 2].return, abiBytes(sent));
  });

  test('programs generated with texts compile in the front end and run whole on the interpreter', () => {
    // What the differential campaign with --texts hands the interpreter: no program the front
    // end refuses and no form the interpreter does not model. Some views return texts.
    let textReturns = 0;
    for (let i = 0; i < 40; i++) {
      const seed = 0x7e47n + BigInt(i);
      const program = generateProgram(seed, { texts: true });
      const calls = callsFor(program, seed, 10);
      const out = interpret(render(program), calls);
      assert.equal(out.kind, 'ok', `${render(program)}\n${out.message}`);
      const textViews = new Set(program.views.filter((v) => v.ret === 'text').map((v) => v.name));
      calls.forEach((c, k) => {
        if (textViews.has(c.function) && out.calls[k].status === 'success') {
          assert.equal(out.calls[k].return.slice(0, 66), word(32));
          textReturns++;
        }
      });
    }
    assert.ok(textReturns > 0);
  });

  test('structs take one slot per member; elements, entries and maps of maps follow the Solidity layout', () => {
    const long = textOfLength(40);
    const r = run(STRUCTS, [['setup', [long], ALICE], ['a_of', [1n]], ['a_of', [2n]], ['pair', [3n, BigInt(ALICE)]], ['pair', [4n, BigInt(ALICE)]]]);
    const setup = r.calls[0];
    ok(setup);
    const xs = (i) => listElementSlot(4n, i, 3n);
    const entry = mapSlot(5n, ALICE);
    assert.deepEqual(setup.storage, {
      [word(1)]: word(5),
      ...textSlots(3n, utf8(long)),
      [word(4)]: word(2),
      [word(xs(0n))]: word(1), [word(xs(0n) + 1n)]: word(ALICE), ...textSlots(xs(0n) + 2n, utf8('one')),
      [word(xs(1n))]: word(2), [word(xs(1n) + 1n)]: word(ALICE), ...textSlots(xs(1n) + 2n, utf8(long)),
      [word(entry)]: word(10), ...textSlots(entry + 2n, utf8(long)),
      [word(wordToBigInt(keccakWords([BigInt(ALICE), mapSlot(6n, 3n)])))]: word(4),
      [word(8)]: word(1),
    });
    assert.equal(r.calls[1].return, word(2));
    reverted(r.calls[2]);
    assert.equal(r.calls[3].return, word(4));
    assert.equal(r.calls[4].return, word(0));
  });

  test('a struct read whole is a copy; whole elements are written back; views return tuples and arrays', () => {
    const long = textOfLength(40);
    const P = '(uint256,address,string)';
    const r = run(STRUCTS, [['setup', [long], ALICE], ['take', [0n, 1n]], ['one', [0n]], ['one', [1n]], ['all', []],
      ['local', [1n]], ['config', []], ['total', []], ['entry', [BigInt(BOB)]], ['take', [2n, 0n]], ['one', [2n]]]);
    const [, take, one0, one1, all, local, config, total, none, past, onePast] = r.calls;
    ok(take);
    // The copy kept the values the element had when it was read; the old long note's data slots
    // are cleared when the short one is written over it.
    const second = listElementSlot(4n, 1n, 3n);
    const data = wordToBigInt(keccakWords([second + 2n]));
    assert.equal(take.storage[word(8)], word(1));
    assert.equal(take.storage[word(data)], word(0));
    assert.equal(take.storage[word(data + 1n)], word(0));
    assert.equal(one0.return, abi([P], [[100n, ALICE, 'changed']]));
    assert.equal(one1.return, abi([P], [[1n, ALICE, 'one']]));
    assert.equal(all.return, abi([`${P}[]`], [[[100n, ALICE, 'changed'], [1n, ALICE, 'one']]]));
    // A member written in a local changes the local only.
    assert.equal(local.storage[word(8)], word(1));
    assert.equal(config.return, abi([P], [[7n, ALICE, 'one']]));
    assert.equal(total.storage[word(8)], word(101));
    assert.equal(none.return, abi([P], [[0n, '0x' + '0'.repeat(40), '']]));
    reverted(past);
    reverted(onePast);
    assert.deepEqual(past.storage, { [word(4)]: word(2) }, 'the bound check reads the length and writes nothing');
  });

  test('delete and list assignment clear every slot the old value used', () => {
    const long = textOfLength(40);
    const r = run(STRUCTS, [['setup', [long], ALICE], ['clear_entry', [], ALICE], ['clear_list', []], ['clear_cfg', []],
      ['clear_pair', [3n], ALICE], ['set_ys', [1n, 2n, 3n, 1n]], ['set_ys', [9n, 0n, 0n, 0n]], ['numbers', []]]);
    const [, entry, list, cfg, pair, three, one, numbers] = r.calls;
    const text = (slot) => [slot, wordToBigInt(keccakWords([slot])), wordToBigInt(keccakWords([slot])) + 1n];
    const base = mapSlot(5n, ALICE);
    slotsAre(entry.storage, [base, base + 1n, base + 2n, ...text(base + 2n)], 0n);
    const xs = (i) => listElementSlot(4n, i, 3n);
    slotsAre(list.storage, [4n, xs(0n), xs(0n) + 1n, xs(0n) + 2n, xs(1n), xs(1n) + 1n, ...text(xs(1n) + 2n)], 0n);
    slotsAre(cfg.storage, [1n, 2n, ...text(3n)], 0n);
    slotsAre(pair.storage, [wordToBigInt(keccakWords([BigInt(ALICE), mapSlot(6n, 3n)]))], 0n);
    assert.deepEqual(three.storage, { [word(7)]: word(3), [word(listElementSlot(7n, 0n))]: word(1),
      [word(listElementSlot(7n, 1n))]: word(2), [word(listElementSlot(7n, 2n))]: word(3) });
    assert.deepEqual(one.storage, { [word(7)]: word(1), [word(listElementSlot(7n, 0n))]: word(9),
      [word(listElementSlot(7n, 1n))]: word(0), [word(listElementSlot(7n, 2n))]: word(0) });
    assert.equal(numbers.return, abi(['uint256[]'], [[9n]]));
  });

  test('programs generated with structs compile in the front end and run whole on the interpreter', () => {
    // What the differential campaign with --structs hands the interpreter; some views return
    // whole structs and lists.
    let composite = 0;
    for (let i = 0; i < 40; i++) {
      const seed = 0x5747n + BigInt(i);
      const program = generateProgram(seed, { texts: i % 2 === 0, structs: true });
      const calls = callsFor(program, seed, 10);
      const out = interpret(render(program), calls);
      assert.equal(out.kind, 'ok', `${render(program)}\n${out.message}`);
      const views = new Set(program.views.filter((v) => v.ret.startsWith('[') || program.structs.some((st) => st.name === v.ret)).map((v) => v.name));
      calls.forEach((c, k) => {
        if (views.has(c.function) && out.calls[k].status === 'success') composite++;
      });
    }
    assert.ok(composite > 0);
  });

  test('a choice is its variant\'s number in storage, events and results; a number past the last variant reverts', () => {
    // Fields: state 0, other 1, seen 2, hist 3, out 4.
    const body = `
  field state: choice = ["Created", "Funded", "two words"]
  public other: state = "two words"
  public seen: map<address, state>
  public hist: [state]
  public out: amount
  event Moved(s: state indexed, n: amount)
  view code(s: state) returns amount { match s { "two words" => 30, "Created" => 10, "Funded" => 20 } }
  view doubled(s: state) returns amount when s != "Created" { code(s) * 2 }
  view current returns choice { state }
  view next returns state { match state { "Created" => "Funded", "Funded" => "two words", "two words" => other } }
  view is_funded returns bool { "Funded" == state }
  view all() returns [state] { hist }
  action go(s: state) {
    state = s
    seen[caller] = s
    append hist { value: s }
    emit Moved(s, code(s))
    match s {
      "Created" => out = 1
      "Funded" => {}
      "two words" => {
        let d = doubled(s)
        out = d
      }
    }
  }`;
    const r = run(body, [['current', []], ['next', []], ['go', [1n]], ['go', [3n], ALICE], ['go', [256n]], ['go', [2n], ALICE],
      ['go', [0n]], ['next', []], ['is_funded', []], ['doubled', [0n]], ['doubled', [1n]], ['all', []]]);
    const [current, next0, funded, three, wide, words, created, next1, isFunded, guarded, doubled, all] = r.calls;
    assert.equal(r.deploy.storage[word(1)], word(2), 'the initialiser names the third variant');
    assert.equal(current.return, word(0));
    assert.equal(next0.return, word(1));
    ok(funded);
    assert.deepEqual(funded.storage, { [word(0)]: word(1), [word(mapSlot(2n, DEPLOYER))]: word(1), [word(3)]: word(1),
      [word(listElementSlot(3n, 0n))]: word(1) });
    assert.deepEqual(funded.logs, [{ topics: [word(eventTopic(canonical('Moved', ['uint8', 'uint256']))), word(1)], data: word(20) }]);
    for (const bad of [three, wide]) {
      reverted(bad);
      assert.deepEqual(bad.storage, {}, 'nothing runs before the argument is checked');
    }
    ok(words);
    assert.equal(words.storage[word(4)], word(60), 'the arm of "two words" calls a view that calls a view');
    assert.equal(words.storage[word(mapSlot(2n, ALICE))], word(2));
    assert.equal(created.storage[word(4)], word(1));
    assert.equal(next1.return, word(1));
    assert.equal(isFunded.return, word(0));
    reverted(guarded);
    assert.equal(doubled.return, word(40));
    assert.equal(all.return, abi(['uint8[]'], [[1n, 2n, 0n]]));
  });

  test('Math.sum adds with a check, Math.avg rounds down and Math.median takes the lower middle', () => {
    const body = `
  public xs: [amount]
  public out: amount
  action add(v: amount) { append xs { value: v } }
  action total() { out = Math.sum(xs) }
  view stats() returns [amount] { [Math.sum(xs), Math.avg(xs), Math.median(xs)] }
  view median_of(ys: [amount]) returns amount { Math.median(ys) }
  view avg_of(ys: [amount]) returns amount { Math.avg(ys) }`;
    const r = run(body, [['stats', []], ['median_of', [[]]], ['avg_of', [[]]], ['add', [5n]], ['add', [1n]], ['add', [4n]],
      ['add', [1n]], ['stats', []], ['median_of', [[9n, 3n, 7n]]], ['median_of', [[MAX, 0n, MAX, 2n]]], ['avg_of', [[MAX, 1n]]],
      ['total', []], ['add', [MAX]], ['total', []]]);
    const c = r.calls;
    for (const empty of [c[0], c[1], c[2]]) reverted(empty);
    assert.equal(c[7].return, abi(['uint256[]'], [[11n, 2n, 1n]]));
    assert.equal(c[8].return, word(7));
    assert.equal(c[9].return, word(2));
    reverted(c[10], '0x');
    assert.equal(c[11].storage[word(1)], word(11));
    reverted(c[13]);
  });

  test('programs generated with choices and view calls compile in the front end and run whole on the interpreter', () => {
    let matches = 0;
    for (let i = 0; i < 30; i++) {
      const seed = 0xc401cen + BigInt(i);
      const program = generateProgram(seed, { texts: i % 2 === 0, structs: i % 3 !== 0, choices: true, viewCalls: true });
      const source = render(program);
      const out = interpret(source, callsFor(program, seed, 10));
      assert.equal(out.kind, 'ok', `${source}\n${out.message}`);
      if (/match /.test(source)) matches++;
    }
    assert.ok(matches > 0);
  });

  test('forms it does not model are refused, and so are programs that do not compile', () => {
    const slice = { function: 'a', args: [Uint8Array.of(1, 2)], caller: DEPLOYER, time: START_TIME };
    const unsupported = interpret('module P {\n  public n: amount\n  action a(b: bytes) { n = b[0..1].len }\n}\n', [slice]);
    assert.equal(unsupported.kind, 'unsupported');
    const refused = interpret('module P {\n  action a() { x = 1 }\n}\n', []);
    assert.equal(refused.kind, 'refused');
    assert.match(refused.message, /E102/);
    // A word where a text is expected is bad input, not a program the interpreter refuses.
    assert.throws(() => interpret('module P {\n  public t: text\n  action a(s: text) { t = s }\n}\n', [{ ...slice, args: [1n] }]),
      /argument 1 of `a` must be bytes/);
  });
});
