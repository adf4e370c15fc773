// Structs and lists where a contract talks to the outside beyond its own functions: event
// arguments (in the log data, and indexed as topics), custom-error arguments in revert data,
// and calls to another contract that pass and receive them. Logs and reverts are decoded by
// ethers' Interface from the ABI JSON the compiler wrote; the signatures, encodings and topics
// expected are written here from the programs' declarations and the ABI's rules.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { AbiCoder, Interface } from 'ethers';
import { bigIntToWord, concat, fromHex, hex, keccak, selector } from './evm/abi.mjs';
import { assemble, deployment } from './evm/bytecode.mjs';
import { ALICE, BOB, CAROL } from './evm/chain.mjs';
import { BUILDS, buildOk } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const coder = AbiCoder.defaultAbiCoder();
const utf8 = (text) => new TextEncoder().encode(text);
const MAX = (1n << 256n) - 1n;

const ORDER = '(address,uint256,string)';
const order = (maker, price, note) => [maker, BigInt(price), note];

const STRUCT = `
  struct Order {
    maker: address
    price: amount
    note: text
  }
  struct Point {
    x: amount
    y: amount
  }
`;
const POINT = '(uint256,uint256)';

// Keeps orders and a price list; what it is sent is stored, and it answers with them.
const BOOK = {
  source: `
module Book {
${STRUCT}
  orders: [Order]
  prices: [amount]

  event Put(order: Order, prices: [amount])

  action put(o: Order, xs: [amount]) {
    orders = orders ++ [o]
    prices = xs
    emit Put(orders[orders.len - 1], prices)
  }
  view get(i: amount) returns Order { orders[i] }
  view all() returns [Order] { orders }
  view listed() returns [amount] { prices }
  view same(p: Point, q: Point) returns Point { q }
}
`,
};

const CALLER = {
  source: `
external contract Book {
  function put(Order o, [amount] xs)
  function get(amount i) view returns Order
  function all() view returns [Order]
  function listed() view returns [amount]
  function same(Point p, Point q) view returns Point
}

module Caller {
${STRUCT}
  last_price: amount

  event Placed(o: Order, xs: [amount], n: amount)
  event Marked(o: Order indexed, xs: [amount] indexed, note: text indexed, n: amount)
  error Refused(o: Order, code: amount)
  error TooMany(xs: [amount])
  -- A struct of words lies inline among the heads.
  event Moved(p: Point, tag: text, q: Point)
  event Pinned(p: Point indexed, n: amount)
  event Batch(all: [Order] indexed, copy: [Order])
  error Off(p: Point, tag: text)

  action place(o: Order, xs: [amount]) { emit Placed(o, xs, xs.len) }
  action mark(o: Order, xs: [amount]) { emit Marked(o, xs, o.note, 5) }
  action refuse(o: Order, code: amount) { revert_with Refused(o, code) }
  action too_many(xs: [amount]) { revert_with TooMany(xs) }
  action move(p: Point, tag: text, q: Point) {
    emit Moved(p, tag, q)
    emit Pinned(q, 1)
  }
  action off(p: Point, tag: text) { revert_with Off(p, tag) }
  action batch(all: [Order]) { emit Batch(all, all) }

  action forward(book: address, o: Order, xs: [amount]) { Book.at(book).put(o, xs) }
  action keep_price(book: address, i: amount) { last_price = Book.at(book).get(i).price }
  view fetch(book: address, i: amount) returns Order { Book.at(book).get(i) }
  view fetch_all(book: address) returns [Order] { Book.at(book).all() }
  view fetch_listed(book: address) returns [amount] { Book.at(book).listed() }
  view kept() returns amount { last_price }
  view second(book: address, p: Point, q: Point) returns Point { Book.at(book).same(p, q) }
}
`,
};

// Sends `signature` with `values` encoded as `types`; the outcome enters the session's trace.
async function send(s, signature, types, values, { from = ALICE, isStatic = false } = {}) {
  const data = concat(selector(signature), fromHex(coder.encode(types, values)));
  const result = await s.chain.run({ from, to: s.address, data, isStatic });
  s.observe(`${signature} logs`, result.logs.map((l) => ({ topics: l.topics.map(String), data: hex(l.data) })));
  s.observe(signature, { ok: result.ok, error: result.error, returned: hex(result.returnValue) });
  return result;
}

async function ok(s, signature, types, values, options) {
  const result = await send(s, signature, types, values, options);
  assert.equal(result.ok, true, `${signature} failed (${result.error}) 0x${hex(result.returnValue)}`);
  return result;
}

// A view's answer, which must be exactly the canonical encoding of `expected` as `type`.
async function answers(s, signature, types, values, type, expected, what) {
  const result = await ok(s, signature, types, values, { isStatic: true });
  assert.equal(hex(result.returnValue), coder.encode([type], [expected]).slice(2), `${what}: ${signature} answered`);
}

async function revertsEmpty(s, signature, types, values, what, options = {}) {
  const result = await send(s, signature, types, values, options);
  assert.equal(result.ok, false, `${what}: ${signature} did not revert`);
  assert.equal(result.error, 'revert', `${what}: ${signature} failed with ${result.error}, not a revert`);
  assert.equal(result.returnValue.length, 0, `${what}: ${signature} reverted with data`);
}

// Decoded values as plain arrays, addresses in lower case like the chain's constants.
function plain(value) {
  if (typeof value === 'string' && /^0x[0-9a-fA-F]{40}$/.test(value)) return value.toLowerCase();
  if (value !== null && typeof value === 'object' && typeof value.length === 'number') return Array.from(value, plain);
  return value;
}

const topicHex = (t) => '0x' + t.toString(16).padStart(64, '0');
const word = (v) => bigIntToWord(BigInt(v));
// A text inside an indexed struct or list: its bytes padded with zeros to whole words.
const padded = (text) => {
  const bytes = utf8(text);
  return concat(bytes, new Uint8Array((32 - (bytes.length % 32)) % 32));
};
const wordOfTopic = (bytes) => BigInt('0x' + hex(keccak(bytes)));

// A callee written by hand that answers every call with `words`, cut to `size` bytes.
function answering(words, size = 32 * words.length) {
  const items = words.flatMap((w, k) => [w, BigInt(32 * k), 'MSTORE']);
  return deployment([], assemble([...items, BigInt(size), 'PUSH0', 'RETURN']));
}

function sameBuild(s, program) {
  const { flags } = BUILDS.find((b) => b.label === s.build);
  return buildOk(program, flags);
}

const NOTES = ['', 'hi', 'a'.repeat(32), 'a note longer than one word, so it takes two of them'];

describe('structs and lists in events and custom errors', () => {
  executionTest('event arguments are ABI tuples and arrays in the data and hashed in place as topics', CALLER, async (s) => {
    const iface = new Interface(s.artifacts.abi);
    // The signatures the ABI JSON gives are those of the declarations.
    assert.equal(iface.getEvent('Placed').format('sighash'), `Placed(${ORDER},uint256[],uint256)`);
    assert.equal(iface.getEvent('Marked').format('sighash'), `Marked(${ORDER},uint256[],string,uint256)`);
    assert.deepEqual(
      iface.getEvent('Marked').inputs.map((i) => i.indexed),
      [true, true, true, false],
    );

    const lists = [[], [7n], [1n, 2n, 3n, MAX]];
    for (const note of NOTES) {
      for (const xs of lists) {
        const o = order(BOB, 10 + xs.length, note);
        const placed = await ok(s, `place(${ORDER},uint256[])`, [ORDER, 'uint256[]'], [o, xs]);
        assert.equal(placed.logs.length, 1);
        const [log] = placed.logs;
        assert.equal(topicHex(log.topics[0]), '0x' + hex(keccak(`Placed(${ORDER},uint256[],uint256)`)));
        assert.equal(hex(log.data), coder.encode([ORDER, 'uint256[]', 'uint256'], [o, xs, xs.length]).slice(2));
        const parsed = iface.parseLog({ topics: log.topics.map(topicHex), data: '0x' + hex(log.data) });
        assert.equal(parsed.name, 'Placed');
        assert.deepEqual(plain(parsed.args), [o, xs, BigInt(xs.length)]);

        // Indexed: the struct's members in place (the text padded, no offset nor length), the
        // list's elements without their length, a text by its bytes alone.
        const marked = await ok(s, `mark(${ORDER},uint256[])`, [ORDER, 'uint256[]'], [o, xs]);
        const [m] = marked.logs;
        assert.equal(topicHex(m.topics[0]), '0x' + hex(keccak(`Marked(${ORDER},uint256[],string,uint256)`)));
        assert.deepEqual(m.topics.slice(1), [
          wordOfTopic(concat(word(BigInt(BOB)), word(o[1]), padded(note))),
          wordOfTopic(concat(...xs.map(word))),
          wordOfTopic(utf8(note)),
        ]);
        assert.equal(hex(m.data), coder.encode(['uint256'], [5n]).slice(2));
        const markedArgs = iface.parseLog({ topics: m.topics.map(topicHex), data: '0x' + hex(m.data) }).args;
        assert.equal(markedArgs.n, 5n);
        assert.equal(markedArgs.o.hash, topicHex(m.topics[1]));
      }
    }
  });

  executionTest('a struct of words lies inline in the log data; indexed, its topic hashes its words', CALLER, async (s) => {
    const iface = new Interface(s.artifacts.abi);
    assert.equal(iface.getEvent('Moved').format('sighash'), `Moved(${POINT},string,${POINT})`);
    assert.equal(iface.getError('Off').format('sighash'), `Off(${POINT},string)`);
    for (const tag of NOTES) {
      const [p, q] = [[1n, 2n], [MAX, 4n]];
      const result = await ok(s, `move(${POINT},string,${POINT})`, [POINT, 'string', POINT], [p, tag, q]);
      const [moved, pinned] = result.logs;
      assert.equal(hex(moved.data), coder.encode([POINT, 'string', POINT], [p, tag, q]).slice(2));
      assert.deepEqual(plain(iface.parseLog({ topics: moved.topics.map(topicHex), data: '0x' + hex(moved.data) }).args), [p, tag, q]);
      assert.deepEqual(pinned.topics.slice(1), [wordOfTopic(concat(word(q[0]), word(q[1])))]);
      const off = await send(s, `off(${POINT},string)`, [POINT, 'string'], [p, tag]);
      assert.equal(off.ok, false);
      assert.equal(hex(off.returnValue), hex(concat(selector(`Off(${POINT},string)`), fromHex(coder.encode([POINT, 'string'], [p, tag])))));
    }
  });

  executionTest('a list of structs with texts: an array of tuples in the data, its elements in place as the topic', CALLER, async (s) => {
    const iface = new Interface(s.artifacts.abi);
    assert.equal(iface.getEvent('Batch').format('sighash'), `Batch(${ORDER}[],${ORDER}[])`);
    const batches = [[], [order(ALICE, 1, NOTES[3])], NOTES.map((note, k) => order(k % 2 ? BOB : CAROL, k, note))];
    for (const all of batches) {
      const result = await ok(s, `batch(${ORDER}[])`, [`${ORDER}[]`], [all]);
      const [log] = result.logs;
      const inPlace = all.map(([maker, price, note]) => concat(word(BigInt(maker)), word(price), padded(note)));
      assert.deepEqual(log.topics.slice(1), [wordOfTopic(concat(...inPlace))]);
      assert.equal(hex(log.data), coder.encode([`${ORDER}[]`], [all]).slice(2));
      assert.deepEqual(plain(iface.parseLog({ topics: log.topics.map(topicHex), data: '0x' + hex(log.data) }).args.copy), all);
    }
  });

  executionTest('custom errors carry a struct and a list in their revert data', CALLER, async (s) => {
    const iface = new Interface(s.artifacts.abi);
    assert.equal(iface.getError('Refused').format('sighash'), `Refused(${ORDER},uint256)`);
    assert.equal(iface.getError('TooMany').format('sighash'), 'TooMany(uint256[])');
    for (const note of NOTES) {
      const o = order(CAROL, 99, note);
      const result = await send(s, `refuse(${ORDER},uint256)`, [ORDER, 'uint256'], [o, 4n]);
      assert.equal(result.ok, false);
      assert.equal(result.error, 'revert');
      assert.equal(
        hex(result.returnValue),
        hex(concat(selector(`Refused(${ORDER},uint256)`), fromHex(coder.encode([ORDER, 'uint256'], [o, 4n])))),
      );
      const error = iface.parseError('0x' + hex(result.returnValue));
      assert.equal(error.name, 'Refused');
      assert.deepEqual(plain(error.args), [o, 4n]);
    }
    for (const xs of [[], [1n, 2n, 3n, 4n, 5n]]) {
      const result = await send(s, 'too_many(uint256[])', ['uint256[]'], [xs]);
      assert.equal(result.ok, false);
      const error = iface.parseError('0x' + hex(result.returnValue));
      assert.equal(error.name, 'TooMany');
      assert.deepEqual(plain(error.args), [xs]);
      assert.equal(hex(result.returnValue).slice(8), coder.encode(['uint256[]'], [xs]).slice(2));
    }
  });
});

describe('structs and lists between contracts', () => {
  executionTest('a struct and a list go to another contract and come back, a list of structs too', CALLER, async (s) => {
    const callee = sameBuild(s, BOOK);
    const book = (await s.chain.deploy(callee.bytecode, { from: BOB, abi: callee.abi })).address;
    const bookIface = new Interface(callee.abi);
    const sent = [
      [order(ALICE, 5, 'first'), [1n, 2n]],
      [order(BOB, 6, NOTES[3]), []],
      [order(CAROL, 7, ''), [MAX, 0n, 3n]],
    ];
    for (const [o, xs] of sent) {
      const result = await ok(s, `forward(address,${ORDER},uint256[])`, ['address', ORDER, 'uint256[]'], [book, o, xs]);
      // The callee received them whole: it stored them and logged what it stored.
      assert.equal(result.logs.length, 1);
      const put = bookIface.parseLog({ topics: result.logs[0].topics.map(topicHex), data: '0x' + hex(result.logs[0].data) });
      assert.equal(put.name, 'Put');
      assert.deepEqual(plain(put.args), [o, xs]);
    }
    for (const [i, [o]] of sent.entries()) {
      await answers(s, 'fetch(address,uint256)', ['address', 'uint256'], [book, i], ORDER, o, `order ${i}`);
    }
    await answers(s, 'fetch_all(address)', ['address'], [book], `${ORDER}[]`, sent.map(([o]) => o), 'every order');
    await answers(s, 'fetch_listed(address)', ['address'], [book], 'uint256[]', sent[2][1], 'the last list');
    await answers(s, `second(address,${POINT},${POINT})`, ['address', POINT, POINT], [book, [1n, 2n], [3n, MAX]], POINT, [3n, MAX], 'a struct of words');
    await ok(s, 'keep_price(address,uint256)', ['address', 'uint256'], [book, 1n]);
    await answers(s, 'kept()', [], [], 'uint256', 6n, 'a member of an answer');
    // The callee's own index check reverts the call, and so the caller.
    await revertsEmpty(s, 'fetch(address,uint256)', ['address', 'uint256'], [book, 3n], 'an order past the end', { isStatic: true });
    // An account without code answers nothing.
    await revertsEmpty(s, 'fetch_listed(address)', ['address'], [CAROL], 'no code', { isStatic: true });
    await revertsEmpty(s, `forward(address,${ORDER},uint256[])`, ['address', ORDER, 'uint256[]'], [CAROL, sent[0][0], []], 'no code');
  });

  executionTest('an answer that is no ABI struct or list reverts; one laid out otherwise is read', CALLER, async (s) => {
    const deploy = async (code) => (await s.chain.deploy(code, { from: BOB })).address;
    const A = BigInt(ALICE);
    const HELLO = BigInt('0x' + hex(padded('hello')));
    // fetch: a dynamic tuple (address, uint256, string) behind an offset.
    const badOrders = [
      ['no answer', answering([])],
      ['only the offset', answering([0x20n])],
      ['the tuple offset past the answer', answering([0x100n, A, 1n, 0x60n, 5n, HELLO])],
      ['a tuple offset of 2^256 - 1', answering([MAX, A, 1n, 0x60n, 5n, HELLO])],
      ['the tuple heads cut short', answering([0x20n, A, 1n], 96)],
      ['the text offset past the answer', answering([0x20n, A, 1n, 0x200n, 5n, HELLO])],
      ['a text offset of 2^256 - 1', answering([0x20n, A, 1n, MAX, 5n, HELLO])],
      ['a text length past the answer', answering([0x20n, A, 1n, 0x60n, 100n, HELLO])],
      ['a text length of 2^256 - 1', answering([0x20n, A, 1n, 0x60n, MAX, HELLO])],
      ['the text cut short', answering([0x20n, A, 1n, 0x60n, 5n, HELLO], 160 + 3)],
      ['an address above 160 bits', answering([0x20n, A | (1n << 160n), 1n, 0x60n, 5n, HELLO])],
    ];
    // fetch_listed: uint256[] behind an offset.
    const badLists = [
      ['a length past the answer', answering([0x20n, 3n, 1n, 2n])],
      ['a length of 2^256 - 1', answering([0x20n, MAX, 1n])],
      ['an offset of 2^256 - 1', answering([MAX, 1n, 1n])],
      ['the elements cut short', answering([0x20n, 2n, 1n, 2n], 64 + 32 + 31)],
    ];
    for (const [what, code] of badOrders) {
      await revertsEmpty(s, 'fetch(address,uint256)', ['address', 'uint256'], [await deploy(code), 0n], what, { isStatic: true });
    }
    // second: a struct of words inline, whose answer must hold both words.
    await revertsEmpty(s, `second(address,${POINT},${POINT})`, ['address', POINT, POINT], [await deploy(answering([1n, 2n], 63)), [1n, 2n], [3n, 4n]], 'a struct cut short', { isStatic: true });
    for (const [what, code] of badLists) {
      await revertsEmpty(s, 'fetch_listed(address)', ['address'], [await deploy(code)], what, { isStatic: true });
    }
    // Offsets are followed wherever they point inside the answer, and trailing bytes are ignored.
    const good = await deploy(answering([0x40n, 0xdeadn, A, 9n, 0x80n, 0xbeefn, 5n, HELLO, 0n]));
    await answers(s, 'fetch(address,uint256)', ['address', 'uint256'], [good, 0n], ORDER, order(ALICE, 9, 'hello'), 'a moved tuple');
    const list = await deploy(answering([0x20n, 2n, 4n, 5n, 0xffn]));
    await answers(s, 'fetch_listed(address)', ['address'], [list], 'uint256[]', [4n, 5n], 'a list with a trailing word');
  });
});
