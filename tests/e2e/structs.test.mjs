// Structs, lists and maps of them as values, in programs users write: an order book (a list of
// three-member structs with a text member), a profile registry (a map of structs), settings
// held in a struct field, a list of owners replaced by a list literal or a parameter, and
// approvals in a map of maps. Values go in through the call data (struct and list parameters),
// are stored, read member by member and whole, copied, written back, deleted and returned.
// Every expectation comes from the program's meaning: the ABI by ethers' AbiCoder, storage
// slots by the Solidity layout computed here; nothing is taken from the compiler's output.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { AbiCoder } from 'ethers';
import { bigIntToWord, concat, fromHex, hex, keccak, selector, wordToBigInt } from './evm/abi.mjs';
import { ALICE, BOB, CAROL, DEPLOYER, listElementSlot, mapSlot } from './evm/chain.mjs';
import { slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const coder = AbiCoder.defaultAbiCoder();

// Sends `signature` with `values` encoded as `types` (or `raw` bytes after the selector);
// the outcome enters the session's trace, so the two builds are compared too.
async function send(s, signature, types, values, { from = DEPLOYER, raw, isStatic = false, timestamp } = {}) {
  const data = concat(selector(signature), raw ?? fromHex(coder.encode(types, values)));
  const result = await s.chain.run({ from, to: s.address, data, isStatic, timestamp });
  s.observe(`${signature} logs`, result.logs.map((l) => ({ topics: l.topics.map(String), data: hex(l.data) })));
  s.observe(signature, { ok: result.ok, error: result.error, returned: hex(result.returnValue) });
  return result;
}

// A call that succeeds; its answer decoded as `outputs`.
async function ok(s, signature, types, values, outputs = [], options = {}) {
  const result = await send(s, signature, types, values, options);
  assert.equal(result.ok, true, `${signature} failed (${result.error}) 0x${hex(result.returnValue)}`);
  if (outputs.length === 0) {
    assert.equal(result.returnValue.length, 0, `${signature} returns nothing`);
    return [];
  }
  const decoded = coder.decode(outputs, result.returnValue);
  // The answer is exactly the encoding of what it decodes to: no stray bytes.
  assert.equal(hex(result.returnValue), coder.encode(outputs, decoded).slice(2), `${signature}: canonical encoding`);
  return plain(decoded);
}

// A decoded answer as plain arrays, addresses in lower case like the chain's constants.
function plain(value) {
  if (typeof value === 'string' && /^0x[0-9a-fA-F]{40}$/.test(value)) return value.toLowerCase();
  if (value !== null && typeof value === 'object' && typeof value.length === 'number') return Array.from(value, plain);
  return value;
}

async function reverts(s, signature, types, values, what, options = {}) {
  const result = await send(s, signature, types, values, options);
  assert.equal(result.ok, false, `${what}: ${signature} did not revert`);
  assert.equal(result.error, 'revert', `${what}: ${signature} failed with ${result.error}`);
}

const hashWords = (...words) => wordToBigInt(keccak(concat(...words.map((w) => bigIntToWord(BigInt(w))))));

// ---------------------------------------------------------------------------------------------
// An order book: a list of three-member structs, one of them a text.

const ORDER_BOOK = {
  source: `
module OrderBook {
  struct Order {
    maker: address
    price: amount
    note: text
  }

  public orders: [Order]
  last_price: amount

  error NotMaker(maker: address)

  action place(price: amount, note: text) {
    append orders { maker: caller, price: price, note: note }
  }

  action reprice(i: amount, price: amount) {
    if orders[i].maker != caller {
      revert_with NotMaker(orders[i].maker)
    }
    orders[i].price = price
  }

  action bump(i: amount, by: amount) { orders[i].price += by }

  action renote(i: amount, note: text) { orders[i].note = note }

  -- The copy keeps the values the element had when it was read.
  action take(i: amount) {
    let o = orders[i]
    orders[i].price = 0
    orders[i].note = "taken"
    last_price = o.price
  }

  action duplicate(src: amount, dst: amount) {
    let o = orders[src]
    orders[dst] = o
  }

  action replace(i: amount, o: Order) { orders[i] = o }

  view count() returns amount { orders.len }
  view price_of(i: amount) returns amount { orders[i].price }
  view note_of(i: amount) returns text { orders[i].note }
  view order(i: amount) returns Order { orders[i] }
  view book() returns [Order] { orders }
  view last() returns amount { last_price }

  -- Each element is copied into the loop's variable.
  action tally(maker: address) {
    let total = 0
    for each o in orders {
      if o.maker == maker {
        total += o.price
      }
    }
    last_price = total
  }
}
`,
};

const ORDER = '(address,uint256,string)';
const order = (maker, price, note) => [maker, BigInt(price), note];

describe('a list of structs with a text member', () => {
  executionTest('orders are appended, read member by member and whole, and out-of-range indexes revert', ORDER_BOOK, async (s) => {
    const long = 'a note longer than one storage word, so it has data slots';
    await ok(s, 'place(uint256,string)', ['uint256', 'string'], [10n, 'first'], [], { from: ALICE });
    await ok(s, 'place(uint256,string)', ['uint256', 'string'], [20n, long], [], { from: BOB });
    await ok(s, 'place(uint256,string)', ['uint256', 'string'], [30n, ''], [], { from: ALICE });
    assert.deepEqual(await ok(s, 'count()', [], [], ['uint256']), [3n]);
    assert.deepEqual(await ok(s, 'price_of(uint256)', ['uint256'], [1n], ['uint256']), [20n]);
    assert.deepEqual(await ok(s, 'note_of(uint256)', ['uint256'], [1n], ['string']), [long]);
    assert.deepEqual(await ok(s, 'order(uint256)', ['uint256'], [1n], [ORDER]), [order(BOB, 20, long)]);
    assert.deepEqual(
      await ok(s, 'book()', [], [], [`${ORDER}[]`]),
      [[order(ALICE, 10, 'first'), order(BOB, 20, long), order(ALICE, 30, '')]],
    );
    await ok(s, 'tally(address)', ['address'], [ALICE]);
    // The public list's getter answers one element by its index, reverting past the end.
    assert.deepEqual(await ok(s, 'orders(uint256)', ['uint256'], [2n], [ORDER]), [order(ALICE, 30, '')]);
    await reverts(s, 'orders(uint256)', ['uint256'], [3n], 'the getter past the end');
    assert.deepEqual(await ok(s, 'last()', [], [], ['uint256']), [40n], 'the sum of Alice’s prices');

    // The Solidity layout: length in the slot, element i from keccak(slot) + 3i, members in order.
    const slot = slotOf(s.artifacts.layout, 'orders');
    assert.equal(await s.storage(slot), 3n);
    const second = listElementSlot(slot, 1n, 3n);
    assert.equal(await s.storage(second), BigInt(BOB));
    assert.equal(await s.storage(second + 1n), 20n);
    assert.equal(await s.storage(second + 2n), BigInt(2 * long.length + 1));
    assert.equal(slotOf(s.artifacts.layout, 'last_price'), slot + 1n);

    for (const [signature, types, values] of [
      ['price_of(uint256)', ['uint256'], [3n]],
      ['order(uint256)', ['uint256'], [1n << 200n]],
      ['bump(uint256,uint256)', ['uint256', 'uint256'], [3n, 1n]],
      ['renote(uint256,string)', ['uint256', 'string'], [7n, 'x']],
    ]) {
      await reverts(s, signature, types, values, `index past the end (${signature})`);
    }
    assert.equal(await s.storage(slot), 3n, 'a reverted write leaves the length');
  });

  executionTest('members are written in place; a copy is a copy; whole elements are written back', ORDER_BOOK, async (s) => {
    await ok(s, 'place(uint256,string)', ['uint256', 'string'], [10n, 'first'], [], { from: ALICE });
    await ok(s, 'place(uint256,string)', ['uint256', 'string'], [20n, 'second'], [], { from: BOB });

    const notMaker = await send(s, 'reprice(uint256,uint256)', ['uint256', 'uint256'], [0n, 5n], { from: BOB });
    assert.equal(notMaker.ok, false);
    assert.equal(hex(notMaker.returnValue), hex(concat(selector('NotMaker(address)'), fromHex(coder.encode(['address'], [ALICE])))));
    await ok(s, 'reprice(uint256,uint256)', ['uint256', 'uint256'], [0n, 15n], [], { from: ALICE });
    await ok(s, 'bump(uint256,uint256)', ['uint256', 'uint256'], [0n, 2n]);
    assert.deepEqual(await ok(s, 'price_of(uint256)', ['uint256'], [0n], ['uint256']), [17n]);
    await reverts(s, 'bump(uint256,uint256)', ['uint256', 'uint256'], [0n, (1n << 256n) - 1n], 'a member += past 2^256 - 1');

    await ok(s, 'take(uint256)', ['uint256'], [1n]);
    assert.deepEqual(await ok(s, 'last()', [], [], ['uint256']), [20n], 'the copy kept the price it was read with');
    assert.deepEqual(await ok(s, 'order(uint256)', ['uint256'], [1n], [ORDER]), [order(BOB, 0, 'taken')]);

    await ok(s, 'duplicate(uint256,uint256)', ['uint256', 'uint256'], [0n, 1n]);
    assert.deepEqual(await ok(s, 'order(uint256)', ['uint256'], [1n], [ORDER]), [order(ALICE, 17, 'first')]);
    // The duplicate is its own element: changing one leaves the other.
    await ok(s, 'renote(uint256,string)', ['uint256', 'string'], [1n, 'x'.repeat(70)]);
    assert.deepEqual(await ok(s, 'note_of(uint256)', ['uint256'], [0n], ['string']), ['first']);

    // A struct parameter written over an element, a shorter text over a longer one.
    await ok(s, 'replace(uint256,(address,uint256,string))', ['uint256', ORDER], [1n, order(CAROL, 99, 'short')]);
    assert.deepEqual(await ok(s, 'order(uint256)', ['uint256'], [1n], [ORDER]), [order(CAROL, 99, 'short')]);
    const note = listElementSlot(slotOf(s.artifacts.layout, 'orders'), 1n, 3n) + 2n;
    const data = wordToBigInt(keccak(bigIntToWord(note)));
    for (let k = 0n; k < 3n; k++) assert.equal(await s.storage(data + k), 0n, `data slot ${k} of the old note is cleared`);
  });

  executionTest('a struct parameter is checked like any other: a bad address or a short tuple reverts', ORDER_BOOK, async (s) => {
    await ok(s, 'place(uint256,string)', ['uint256', 'string'], [10n, 'first']);
    const signature = 'replace(uint256,(address,uint256,string))';
    const good = fromHex(coder.encode(['uint256', ORDER], [0n, order(BOB, 5, 'ok')]));
    const dirty = Uint8Array.from(good);
    dirty[32 * 2 + 11] = 1; // a bit above the address's 160
    await reverts(s, signature, [], [], 'an address with high bits', { raw: dirty });
    await reverts(s, signature, [], [], 'a tuple cut short', { raw: good.slice(0, good.length - 32) });
    const far = Uint8Array.from(good);
    far.set(bigIntToWord(1n << 40n), 32); // the tuple's offset points past the call data
    await reverts(s, signature, [], [], 'an offset past the call data', { raw: far });
    await ok(s, signature, [], [], [], { raw: good });
  });
});

// ---------------------------------------------------------------------------------------------
// A registry of profiles: a map of structs.

const PROFILES = {
  source: `
module Profiles {
  struct Profile {
    name: text
    age: amount
    owner: address
  }

  public profiles: map<address, Profile>

  action set_age(age: amount) { profiles[caller].age = age }
  action birthday() { profiles[caller].age += 1 }
  action set_name(name: text) {
    profiles[caller].name = name
    profiles[caller].owner = caller
  }
  action set(p: Profile) { profiles[caller] = p }
  action clear() { delete profiles[caller] }

  view age_of(a: address) returns amount { profiles[a].age }
  view name_of(a: address) returns text { profiles[a].name }
  view profile(a: address) returns Profile { profiles[a] }
}
`,
};

const PROFILE = '(string,uint256,address)';

describe('a map of structs', () => {
  executionTest('members of map entries are read and written; a delete clears every slot', PROFILES, async (s) => {
    const name = 'a name that takes more than thirty-two bytes of storage';
    await ok(s, 'set_age(uint256)', ['uint256'], [41n], [], { from: ALICE });
    await ok(s, 'birthday()', [], [], [], { from: ALICE });
    await ok(s, 'set_name(string)', ['string'], [name], [], { from: ALICE });
    await ok(s, 'set((string,uint256,address))', [PROFILE], [['bob', 7n, BOB]], [], { from: BOB });
    assert.deepEqual(await ok(s, 'age_of(address)', ['address'], [ALICE], ['uint256']), [42n]);
    assert.deepEqual(await ok(s, 'name_of(address)', ['address'], [ALICE], ['string']), [name]);
    assert.deepEqual(await ok(s, 'profile(address)', ['address'], [ALICE], [PROFILE]), [[name, 42n, ALICE]]);
    assert.deepEqual(await ok(s, 'profile(address)', ['address'], [BOB], [PROFILE]), [['bob', 7n, BOB]]);
    assert.deepEqual(await ok(s, 'profiles(address)', ['address'], [BOB], [PROFILE]), [['bob', 7n, BOB]], 'the getter');
    assert.deepEqual(await ok(s, 'profile(address)', ['address'], [CAROL], [PROFILE]), [['', 0n, '0x' + '0'.repeat(40)]]);

    const base = mapSlot(slotOf(s.artifacts.layout, 'profiles'), ALICE);
    assert.equal(await s.storage(base), BigInt(2 * name.length + 1));
    assert.equal(await s.storage(base + 1n), 42n);
    assert.equal(await s.storage(base + 2n), BigInt(ALICE));
    await ok(s, 'clear()', [], [], [], { from: ALICE });
    const data = wordToBigInt(keccak(bigIntToWord(base)));
    for (const at of [base, base + 1n, base + 2n, data, data + 1n]) assert.equal(await s.storage(at), 0n, `slot ${at} cleared`);
    assert.deepEqual(await ok(s, 'age_of(address)', ['address'], [BOB], ['uint256']), [7n], 'the other entry stays');
  });
});

// ---------------------------------------------------------------------------------------------
// Settings: a struct field, a list of owners, and approvals in a map of maps.

const SETTINGS = {
  source: `
module Settings {
  struct Config {
    fee: amount
    treasury: address
    open: bool
  }

  public config: Config
  owners: [address]
  approvals: map<amount, map<address, bool>>
  after: amount

  action configure(c: Config) { config = c }
  action set_fee(fee: amount) { config.fee = fee }
  action set_owners(a: address, b: address, c: address) { owners = [a, b, c] }
  action replace_owners(xs: [address]) { owners = xs }
  action drop_owners() { delete owners }
  action approve(id: amount) { approvals[id][caller] = true }
  action revoke(id: amount) { delete approvals[id][caller] }

  view fee() returns amount { config.fee }
  view get_config() returns Config { config }
  view get_owners() returns [address] { owners }
  view owner_count() returns amount { owners.len }
  view primes() returns [amount] { [2, 3, 5, 7] }
  view approved(id: amount, who: address) returns bool { approvals[id][who] }
}
`,
};

describe('struct fields, list values and maps of maps', () => {
  executionTest('a struct field takes one slot per member; a struct parameter and result are tuples', SETTINGS, async (s) => {
    const layout = s.artifacts.layout;
    const config = slotOf(layout, 'config');
    assert.equal(slotOf(layout, 'owners'), config + 3n, 'a struct field takes its members’ slots');
    await ok(s, 'configure((uint256,address,bool))', ['(uint256,address,bool)'], [[25n, CAROL, true]]);
    await ok(s, 'set_fee(uint256)', ['uint256'], [30n]);
    assert.deepEqual(await ok(s, 'fee()', [], [], ['uint256']), [30n]);
    assert.deepEqual(await ok(s, 'get_config()', [], [], ['(uint256,address,bool)']), [[30n, CAROL, true]]);
    assert.deepEqual(await ok(s, 'config()', [], [], ['(uint256,address,bool)']), [[30n, CAROL, true]], 'the getter');
    assert.equal(await s.storage(config + 1n), BigInt(CAROL));
    const raw = fromHex(coder.encode(['(uint256,address,bool)'], [[1n, CAROL, true]]));
    raw[95] = 2; // a bool of 2
    await reverts(s, 'configure((uint256,address,bool))', [], [], 'a bool member above 1', { raw });
  });

  executionTest('a list literal or parameter replaces the stored list, the old tail cleared', SETTINGS, async (s) => {
    const owners = slotOf(s.artifacts.layout, 'owners');
    await ok(s, 'replace_owners(address[])', ['address[]'], [[ALICE, BOB, CAROL, DEPLOYER]]);
    assert.deepEqual(await ok(s, 'get_owners()', [], [], ['address[]']), [[ALICE, BOB, CAROL, DEPLOYER]]);
    await ok(s, 'set_owners(address,address,address)', ['address', 'address', 'address'], [BOB, CAROL, ALICE]);
    assert.deepEqual(await ok(s, 'get_owners()', [], [], ['address[]']), [[BOB, CAROL, ALICE]]);
    assert.equal(await s.storage(listElementSlot(owners, 3n)), 0n, 'the fourth owner is cleared');
    assert.deepEqual(await ok(s, 'primes()', [], [], ['uint256[]']), [[2n, 3n, 5n, 7n]]);
    await ok(s, 'replace_owners(address[])', ['address[]'], [[]]);
    assert.deepEqual(await ok(s, 'owner_count()', [], [], ['uint256']), [0n]);
    await ok(s, 'set_owners(address,address,address)', ['address', 'address', 'address'], [BOB, CAROL, ALICE]);
    await ok(s, 'drop_owners()', [], []);
    assert.equal(await s.storage(owners), 0n);
    for (let i = 0n; i < 3n; i++) assert.equal(await s.storage(listElementSlot(owners, i)), 0n);

    // A length that claims more elements than the call data holds reverts before any copy.
    const good = fromHex(coder.encode(['address[]'], [[ALICE, BOB]]));
    for (const [what, length] of [['one too many', 3n], ['2^32', 1n << 32n], ['2^255', 1n << 255n]]) {
      const raw = Uint8Array.from(good);
      raw.set(bigIntToWord(length), 32);
      await reverts(s, 'replace_owners(address[])', [], [], `a length of ${what}`, { raw });
    }
    const dirty = Uint8Array.from(good);
    dirty[64 + 10] = 1;
    await reverts(s, 'replace_owners(address[])', [], [], 'an element that is no address', { raw: dirty });
  });

  executionTest('a map of maps keeps one entry per pair of keys', SETTINGS, async (s) => {
    await ok(s, 'approve(uint256)', ['uint256'], [1n], [], { from: ALICE });
    await ok(s, 'approve(uint256)', ['uint256'], [2n], [], { from: BOB });
    const cases = [[1n, ALICE, true], [1n, BOB, false], [2n, BOB, true], [2n, ALICE, false]];
    for (const [id, who, expected] of cases) {
      assert.deepEqual(await ok(s, 'approved(uint256,address)', ['uint256', 'address'], [id, who], ['bool']), [expected]);
    }
    const slot = slotOf(s.artifacts.layout, 'approvals');
    assert.equal(await s.storage(hashWords(BigInt(ALICE), hashWords(1n, slot))), 1n, 'keccak(k2 ‖ keccak(k1 ‖ slot))');
    await ok(s, 'revoke(uint256)', ['uint256'], [1n], [], { from: ALICE });
    assert.deepEqual(await ok(s, 'approved(uint256,address)', ['uint256', 'address'], [1n, ALICE], ['bool']), [false]);
  });
});

// ---------------------------------------------------------------------------------------------
// A DAO ballot: proposals with a title and a description in a list, one vote per member and
// proposal, execution after the deadline when the ayes win, events carrying the title.

const BALLOT = {
  source: `
module Ballot {
  struct Proposal {
    title: text
    description: text
    yes: amount
    no: amount
    deadline: time
    executed: bool
  }

  public proposals: [Proposal]
  members: map<address, bool>
  voted: map<amount, map<address, bool>>
  member_count: amount

  event Proposed(id: amount, title: text)
  event Voted(id: amount, voter: address indexed, support: bool)
  event Executed(id: amount, title: text)
  error NotMember(who: address)
  error AlreadyVoted(id: amount)
  error VotingClosed(id: amount)
  error NotPassed(id: amount)

  action join() {
    if !members[caller] {
      members[caller] = true
      member_count += 1
    }
  }

  action propose(title: text, description: text, period: duration) {
    if !members[caller] {
      revert_with NotMember(caller)
    }
    append proposals { title: title, description: description, deadline: now + period }
    emit Proposed(proposals.len - 1, title)
  }

  action vote(id: amount, support: bool) {
    if !members[caller] {
      revert_with NotMember(caller)
    }
    if now >= proposals[id].deadline {
      revert_with VotingClosed(id)
    }
    if voted[id][caller] {
      revert_with AlreadyVoted(id)
    }
    voted[id][caller] = true
    if support {
      proposals[id].yes += 1
    } else {
      proposals[id].no += 1
    }
    emit Voted(id, caller, support)
  }

  action execute(id: amount) {
    let p = proposals[id]
    if now < p.deadline || p.executed || p.yes <= p.no {
      revert_with NotPassed(id)
    }
    proposals[id].executed = true
    emit Executed(id, p.title)
  }

  view proposal(id: amount) returns Proposal { proposals[id] }
  view has_voted(id: amount, who: address) returns bool { voted[id][who] }
}
`,
};

const PROPOSAL = '(string,string,uint256,uint256,uint256,bool)';

describe('a DAO ballot', () => {
  executionTest('members propose, vote once each, and a passed proposal executes after its deadline', BALLOT, async (s) => {
    const T = 1_000_000n;
    const title = 'Fund the public good';
    const description = 'Send the treasury\'s spare funds to the community grants round, in one transfer. '.repeat(2);
    await reverts(s, 'propose(string,string,uint256)', ['string', 'string', 'uint256'], [title, description, 100n], 'a non-member', { from: ALICE });
    for (const who of [ALICE, BOB, CAROL]) await ok(s, 'join()', [], [], [], { from: who });
    const proposed = await send(s, 'propose(string,string,uint256)', ['string', 'string', 'uint256'], [title, description, 100n], { from: ALICE, timestamp: T });
    assert.equal(proposed.ok, true);
    assert.equal(hex(proposed.logs[0].data), coder.encode(['uint256', 'string'], [0n, title]).slice(2), 'Proposed carries the title');
    await ok(s, 'propose(string,string,uint256)', ['string', 'string', 'uint256'], ['second', '', 50n], [], { from: BOB, timestamp: T });

    await ok(s, 'vote(uint256,bool)', ['uint256', 'bool'], [0n, true], [], { from: ALICE, timestamp: T + 10n });
    await ok(s, 'vote(uint256,bool)', ['uint256', 'bool'], [0n, true], [], { from: BOB, timestamp: T + 20n });
    await ok(s, 'vote(uint256,bool)', ['uint256', 'bool'], [0n, false], [], { from: CAROL, timestamp: T + 30n });
    await ok(s, 'vote(uint256,bool)', ['uint256', 'bool'], [1n, false], [], { from: CAROL, timestamp: T + 30n });
    const again = await send(s, 'vote(uint256,bool)', ['uint256', 'bool'], [0n, false], { from: BOB, timestamp: T + 40n });
    assert.equal(hex(again.returnValue), hex(concat(selector('AlreadyVoted(uint256)'), fromHex(coder.encode(['uint256'], [0n])))));
    await reverts(s, 'vote(uint256,bool)', ['uint256', 'bool'], [0n, true], 'a vote at the deadline', { from: DEPLOYER, timestamp: T + 100n });
    await reverts(s, 'vote(uint256,bool)', ['uint256', 'bool'], [2n, true], 'a vote on no proposal', { from: ALICE, timestamp: T });
    for (const [id, who, expected] of [[0n, BOB, true], [1n, BOB, false], [1n, CAROL, true]]) {
      assert.deepEqual(await ok(s, 'has_voted(uint256,address)', ['uint256', 'address'], [id, who], ['bool']), [expected]);
    }

    await reverts(s, 'execute(uint256)', ['uint256'], [0n], 'before the deadline', { timestamp: T + 99n });
    await reverts(s, 'execute(uint256)', ['uint256'], [1n], 'a rejected proposal', { timestamp: T + 200n });
    const executed = await send(s, 'execute(uint256)', ['uint256'], [0n], { timestamp: T + 100n });
    assert.equal(executed.ok, true);
    assert.equal(hex(executed.logs[0].data), coder.encode(['uint256', 'string'], [0n, title]).slice(2), 'Executed carries the title');
    await reverts(s, 'execute(uint256)', ['uint256'], [0n], 'a second execution', { timestamp: T + 300n });
    assert.deepEqual(await ok(s, 'proposal(uint256)', ['uint256'], [0n], [PROPOSAL]), [[title, description, 2n, 1n, T + 100n, true]]);
    assert.deepEqual(await ok(s, 'proposals(uint256)', ['uint256'], [1n], [PROPOSAL]), [['second', '', 0n, 1n, T + 50n, false]]);
  });
});

// ---------------------------------------------------------------------------------------------
// Lists as values: the ends, the best and worst, slices, concatenation and the statistics of
// the standard library, over a list in storage and over a list parameter.

const SCORES = {
  source: `
module Scores {
  scores: [amount]

  action add(v: amount) { append scores { value: v } }

  view first() returns amount { scores.first }
  view last() returns amount { scores.last }
  view best() returns amount { scores.argmax }
  view worst() returns amount { scores.argmin }
  view total() returns amount { Math.sum(scores) }
  view mean() returns amount { Math.avg(scores) }
  view middle() returns amount { Math.median(scores) }
  view window(a: amount, b: amount) returns [amount] { scores[a..b] }
  view joined(xs: [amount]) returns [amount] { scores ++ xs }
  view median_of(xs: [amount]) returns amount { Math.median(xs) }
  view sum_of(xs: [amount]) returns amount { Math.sum(xs) }
}
`,
};

// The lower median, by sorting a copy here.
function lowerMedian(values) {
  const sorted = [...values].sort((x, y) => (x < y ? -1 : x > y ? 1 : 0));
  return sorted[Math.floor((sorted.length - 1) / 2)];
}

describe('lists as values', () => {
  executionTest('ends, best and worst, slices, ++, sum, average and median', SCORES, async (s) => {
    for (const [signature, what] of [['first()', 'first'], ['last()', 'last'], ['best()', 'argmax'], ['worst()', 'argmin'], ['mean()', 'avg'], ['middle()', 'median']]) {
      await reverts(s, signature, [], [], `${what} of an empty list`);
    }
    assert.deepEqual(await ok(s, 'total()', [], [], ['uint256']), [0n], 'the sum of nothing');
    const values = [40n, 10n, 70n, 10n, 70n, 30n];
    for (const v of values) await ok(s, 'add(uint256)', ['uint256'], [v]);
    const table = [
      ['first()', 40n],
      ['last()', 30n],
      ['best()', 2n], // the first of the two greatest
      ['worst()', 1n],
      ['total()', 230n],
      ['mean()', 230n / 6n],
      ['middle()', lowerMedian(values)],
    ];
    for (const [signature, expected] of table) {
      assert.deepEqual(await ok(s, signature, [], [], ['uint256']), [expected], signature);
    }
    assert.deepEqual(await ok(s, 'window(uint256,uint256)', ['uint256', 'uint256'], [1n, 4n], ['uint256[]']), [[10n, 70n, 10n]]);
    assert.deepEqual(await ok(s, 'window(uint256,uint256)', ['uint256', 'uint256'], [6n, 6n], ['uint256[]']), [[]]);
    await reverts(s, 'window(uint256,uint256)', ['uint256', 'uint256'], [4n, 3n], 'a slice ending before it starts');
    await reverts(s, 'window(uint256,uint256)', ['uint256', 'uint256'], [0n, 7n], 'a slice past the end');
    assert.deepEqual(await ok(s, 'joined(uint256[])', ['uint256[]'], [[1n, 2n]], ['uint256[]']), [[...values, 1n, 2n]]);

    const MAX = (1n << 256n) - 1n;
    for (const xs of [[5n], [3n, 1n], [9n, 9n, 1n, 1n], [7n, 1n, 5n, 3n, 9n], [MAX, 0n, MAX]]) {
      assert.deepEqual(await ok(s, 'median_of(uint256[])', ['uint256[]'], [xs], ['uint256']), [lowerMedian(xs)], `median of ${xs}`);
    }
    assert.deepEqual(await ok(s, 'sum_of(uint256[])', ['uint256[]'], [[MAX - 1n, 1n]], ['uint256']), [MAX]);
    await reverts(s, 'sum_of(uint256[])', ['uint256[]'], [[MAX, 1n]], 'a sum past 2^256 - 1');
    await reverts(s, 'median_of(uint256[])', ['uint256[]'], [[]], 'the median of nothing');
  });
});

// ---------------------------------------------------------------------------------------------
// Writes into structs and lists held in locals and parameters: the local takes the new value,
// a copy made before keeps the old one, and nothing in storage changes until it is written back.

const LOCAL_WRITES = {
  source: `
module Drafts {
  struct Line {
    label: text
    qty: amount
  }
  struct Draft {
    owner: address
    line: Line
    marks: [amount]
  }

  drafts: [Draft]
  public kept: amount

  action add(d: Draft) { append drafts { owner: d.owner, line: d.line, marks: d.marks } }
  view draft(i: amount) returns Draft { drafts[i] }

  -- Edits a copy of draft i and stores it back; the copy taken first is unchanged.
  action edit(i: amount, qty: amount) {
    let d = drafts[i]
    let before = d
    d.owner = caller
    d.line.qty += qty
    d.line.label = d.line.label ++ "!"
    d.marks[0] = 7
    d.marks[1] += before.line.qty
    drafts[i] = d
    kept = before.line.qty * 1000 + before.marks[0]
  }

  action stretch(xs: [amount], k: amount) {
    let ys = xs
    ys[k] = 99
    kept = xs[k] * 1000 + ys[k]
  }
}
`,
};

const DRAFT = '(address,(string,uint256),uint256[])';

describe('writes into local structs and lists', () => {
  executionTest('a member or element written in a local changes the local only', LOCAL_WRITES, async (s) => {
    await ok(s, `add(${DRAFT})`, [DRAFT], [[BOB, ['pens', 5n], [1n, 2n, 3n]]]);
    await ok(s, 'edit(uint256,uint256)', ['uint256', 'uint256'], [0n, 10n], [], { from: ALICE });
    // d.owner = ALICE; qty 5 + 10; label "pens!"; marks[0] = 7, marks[1] = 2 + 5.
    assert.deepEqual(await ok(s, 'draft(uint256)', ['uint256'], [0n], [DRAFT]), [[ALICE, ['pens!', 15n], [7n, 7n, 3n]]]);
    // The copy taken before the writes: qty 5 and marks[0] 1.
    assert.deepEqual(await ok(s, 'kept()', [], [], ['uint256']), [5n * 1000n + 1n]);
    // An element past the end reverts, and nothing is stored.
    await reverts(s, 'stretch(uint256[],uint256)', ['uint256[]', 'uint256'], [[4n, 5n], 2n], 'an index past the end');
    await ok(s, 'stretch(uint256[],uint256)', ['uint256[]', 'uint256'], [[4n, 5n], 1n]);
    assert.deepEqual(await ok(s, 'kept()', [], [], ['uint256']), [5n * 1000n + 99n]);
  });
});

// ---------------------------------------------------------------------------------------------
// Membership: `x in xs` over lists of addresses and texts, in storage and in memory.

const CLUB = {
  source: `
module Club {
  members: [address]
  tags: [text]
  public hits: amount = 0

  action set_members(xs: [address]) { members = xs }
  action set_tags(a: text, b: text) { tags = [a, b] }
  action visit() given caller in members { hits += 1 }
  view is_member(a: address) returns bool { a in members }
  view tagged(t: text) returns bool { t in tags }
  view among(x: amount, xs: [amount]) returns bool { x in xs }
}
`,
};

describe('membership in a list', () => {
  executionTest('`in` finds an equal element anywhere in the list, and nothing in an empty one', CLUB, async (s) => {
    assert.deepEqual(await ok(s, 'is_member(address)', ['address'], [ALICE], ['bool']), [false]);
    await reverts(s, 'visit()', [], [], 'no members yet', { from: ALICE });
    await ok(s, 'set_members(address[])', ['address[]'], [[BOB, CAROL, ALICE]]);
    for (const [who, member] of [[ALICE, true], [BOB, true], [CAROL, true], [DEPLOYER, false]]) {
      assert.deepEqual(await ok(s, 'is_member(address)', ['address'], [who], ['bool']), [member], who);
    }
    await ok(s, 'visit()', [], [], [], { from: ALICE });
    await reverts(s, 'visit()', [], [], 'not a member', { from: DEPLOYER });
    assert.deepEqual(await ok(s, 'hits()', [], [], ['uint256']), [1n]);

    await ok(s, 'set_tags(string,string)', ['string', 'string'], ['red', 'a tag longer than thirty-two bytes, stored apart']);
    assert.deepEqual(await ok(s, 'tagged(string)', ['string'], ['red'], ['bool']), [true]);
    assert.deepEqual(await ok(s, 'tagged(string)', ['string'], ['a tag longer than thirty-two bytes, stored apart'], ['bool']), [true]);
    assert.deepEqual(await ok(s, 'tagged(string)', ['string'], ['re'], ['bool']), [false]);

    const among = [
      [3n, [1n, 2n, 3n], true],
      [4n, [1n, 2n, 3n], false],
      [0n, [], false],
      [0n, [0n], true],
    ];
    for (const [x, xs, found] of among) {
      assert.deepEqual(await ok(s, 'among(uint256,uint256[])', ['uint256', 'uint256[]'], [x, xs], ['bool']), [found]);
    }
  });
});
