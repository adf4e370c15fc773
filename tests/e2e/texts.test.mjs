// Texts and byte strings as values, in programs users write: a guestbook, a name registry, a
// DAO whose proposals have titles, a token with a name and a symbol read by another contract,
// errors that carry a reason, a registry of post-quantum keys and a bridge that checks proofs.
// Each value goes in through the call data, is stored, hashed, logged, compared, passed on and
// returned. Every expectation is
// computed here from the program's meaning: ABI encodings by ethers' AbiCoder, hashes and
// storage slots by @noble/hashes, the storage layout by the Solidity rule for `string` and
// `bytes`; nothing is taken from the compiler's output.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { keccak_256 } from '@noble/hashes/sha3.js';
import { AbiCoder } from 'ethers';
import { address, bigIntToWord, concat, fromHex, hex, wordToBigInt } from './evm/abi.mjs';
import { assemble, deployment } from './evm/bytecode.mjs';
import { ALICE, BOB, CAROL, DEPLOYER } from './evm/chain.mjs';
import { BUILDS, buildOk, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const coder = AbiCoder.defaultAbiCoder();
const utf8 = (text) => new TextEncoder().encode(text);
const WORD = 1n << 256n;
const MAX = WORD - 1n;

// ---------------------------------------------------------------------------------------------
// Values

// The lengths every round trip goes through: empty, one byte, around one word, around two
// words, and several words.
const LENGTHS = [0, 1, 31, 32, 33, 64, 65, 300];

// Characters of two, three and four UTF-8 bytes and ASCII; none needs an escape in a literal.
const PIECES = ['é', '€', '😀', 'ß', 'z', 'ж', '中', 'ł'];

// A text of exactly `n` UTF-8 bytes, mostly non-ASCII (`seed` gives other texts of the same
// length). With seed 0, a character straddles byte 32 and another byte 64.
function sample(n, seed = 0) {
  let text = '';
  let size = 0;
  for (let k = seed; ; k++) {
    const piece = PIECES[k % PIECES.length];
    const bytes = utf8(piece).length;
    if (size + bytes > n) break;
    text += piece;
    size += bytes;
  }
  text += 'a'.repeat(n - size);
  if (utf8(text).length !== n) throw new Error(`sample(${n}) has ${utf8(text).length} bytes`);
  return text;
}

// A byte string of `n` bytes holding 0x00 and 0xff among others (not UTF-8).
function blob(n, seed = 0) {
  return Uint8Array.from({ length: n }, (_, i) => (i * 37 + seed * 101 + 11) & 0xff);
}

// `bytes` with byte i changed.
function flip(bytes, i) {
  const out = Uint8Array.from(bytes);
  out[i] ^= 0x01;
  return out;
}

// Zeros after `bytes` up to a multiple of 32.
function padded(bytes) {
  const out = new Uint8Array(Math.ceil(bytes.length / 32) * 32);
  out.set(bytes);
  return out;
}

const asBytes = (v) => (typeof v === 'string' ? utf8(v) : v);
const show = (v) => `${asBytes(v).length}-byte ${typeof v === 'string' ? 'text' : 'value'}`;

// ---------------------------------------------------------------------------------------------
// The ABI, computed by ethers. A `string` whose value is given as bytes is encoded as `bytes`
// (the two encodings are the same), so a text can hold any bytes.

function enc(types, values) {
  const t = types.map((type, k) => (type === 'string' && values[k] instanceof Uint8Array ? 'bytes' : type));
  return fromHex(coder.encode(t, values));
}

function selectorOf(signature) {
  return keccak_256(utf8(signature)).slice(0, 4);
}

function typesOf(signature) {
  const inner = signature.slice(signature.indexOf('(') + 1, -1);
  return inner === '' ? [] : inner.split(',');
}

function topicOf(signature) {
  return wordToBigInt(keccak_256(utf8(signature)));
}

const hashOf = (bytes) => wordToBigInt(keccak_256(bytes));
const word = (v) => bigIntToWord(BigInt(v));

// The ABI JSON announces the function with these inputs and outputs.
function assertFunction(s, signature, outputs) {
  const name = signature.slice(0, signature.indexOf('('));
  const inputs = typesOf(signature);
  const found = s.artifacts.abi.filter(
    (e) => e.type === 'function' && e.name === name && e.inputs.map((i) => i.type).join(',') === inputs.join(','),
  );
  assert.equal(found.length, 1, `the ABI has no function ${signature}: ${JSON.stringify(s.artifacts.abi.map((e) => e.name))}`);
  assert.deepEqual(found[0].outputs.map((o) => o.type), outputs, `outputs of ${signature}`);
}

// The ABI JSON announces the event or error with these parameter types (and indexed flags).
function assertDeclared(s, kind, signature, indexed = []) {
  const name = signature.slice(0, signature.indexOf('('));
  const found = s.artifacts.abi.filter((e) => e.type === kind && e.name === name);
  assert.equal(found.length, 1, `the ABI has ${found.length} ${kind}s named ${name}`);
  assert.deepEqual(found[0].inputs.map((i) => i.type), typesOf(signature), `${kind} ${signature}`);
  if (kind === 'event') assert.deepEqual(found[0].inputs.map((i) => Boolean(i.indexed)), indexed, `indexed flags of ${signature}`);
}

// Sends a call of `signature` with `values` (or `raw` argument bytes after the selector) and
// records what it observed in the session's trace, so the two builds are compared too.
async function send(s, signature, values = [], { from = DEPLOYER, raw, isStatic = false } = {}) {
  const data = concat(selectorOf(signature), raw ?? enc(typesOf(signature), values));
  const result = await s.contract.callData(data, { from, isStatic });
  s.observe(signature, {
    ok: result.ok,
    error: result.error,
    returned: hex(result.returnValue),
    logs: result.logs.map((l) => ({ address: l.address, topics: l.topics, data: hex(l.data) })),
  });
  return result;
}

// A view call that answers the ABI encoding of `expected` of type `type`.
async function answers(s, signature, values, type, expected, what) {
  const result = await send(s, signature, values, { isStatic: true });
  assert.equal(result.ok, true, `${what}: ${signature} failed (${result.error}) 0x${hex(result.returnValue)}`);
  assert.equal(hex(result.returnValue), hex(enc([type], [expected])), `${what}: ${signature} answered`);
  return result;
}

// An action that succeeds; its logs are returned.
async function acts(s, signature, values, what, options = {}) {
  const result = await send(s, signature, values, options);
  assert.equal(result.ok, true, `${what}: ${signature} failed (${result.error}) 0x${hex(result.returnValue)}`);
  assert.equal(result.returnValue.length, 0, `${what}: ${signature} returns nothing`);
  return result;
}

// A call that reverts with the custom error `errorSignature` carrying `errorValues`.
async function revertsWithError(s, signature, values, errorSignature, errorValues, what, options = {}) {
  const result = await send(s, signature, values, options);
  assert.equal(result.ok, false, `${what}: ${signature} did not revert`);
  assert.equal(result.error, 'revert', `${what}: ${signature} failed with ${result.error}, not a revert`);
  const expected = concat(selectorOf(errorSignature), enc(typesOf(errorSignature), errorValues));
  assert.equal(hex(result.returnValue), hex(expected), `${what}: the revert data of ${errorSignature}`);
  assert.deepEqual(result.logs, [], `${what}: a reverted call logs nothing`);
}

// A call that reverts with empty revert data (not out of gas, not an invalid opcode).
async function revertsEmpty(s, signature, values, what, options = {}) {
  const result = await send(s, signature, values, options);
  assert.equal(result.ok, false, `${what}: ${signature} did not revert`);
  assert.equal(result.error, 'revert', `${what}: ${signature} failed with ${result.error}, not a revert`);
  assert.equal(hex(result.returnValue), '', `${what}: the revert carries no data`);
  assert.deepEqual(result.logs, [], `${what}: a reverted call logs nothing`);
}

// ---------------------------------------------------------------------------------------------
// Storage, by the Solidity layout of `string` and `bytes`.

// The slot of the entry for a 32-byte word key (an address, an amount) of a map in `slot`.
function wordKeySlot(slot, key) {
  return hashOf(concat(word(key), word(slot)));
}

// The slot of the entry for a text or byte-string key: keccak(key bytes ‖ slot word).
function bytesKeySlot(slot, key) {
  return hashOf(concat(asBytes(key), word(slot)));
}

// The words a Solidity `string` or `bytes` holding `data` puts in storage at `slot`: the slot's
// own word, and the words of the data slots from keccak(slot) on (none for a short value).
function stringLayout(slot, data) {
  const n = data.length;
  if (n <= 31) {
    const head = new Uint8Array(32);
    head.set(data);
    head[31] = 2 * n;
    return { head: wordToBigInt(head), data: [] };
  }
  const words = [];
  for (let at = 0; at < n; at += 32) {
    const chunk = new Uint8Array(32);
    chunk.set(data.slice(at, at + 32));
    words.push(wordToBigInt(chunk));
  }
  return { head: BigInt(2 * n + 1), data: words };
}

// Checks the value stored at `slot` word by word, and that the first `span` data slots past
// its own hold zeros (what a longer value written before left behind is cleared).
async function assertStored(s, slot, value, what, span = 10) {
  const data = asBytes(value);
  const layout = stringLayout(slot, data);
  assert.equal(await s.storage(slot), layout.head, `${what}: the word in slot 0x${slot.toString(16)}`);
  const base = hashOf(word(slot));
  for (let i = 0; i < Math.max(span, layout.data.length); i++) {
    const expected = layout.data[i] ?? 0n;
    assert.equal(await s.storage((base + BigInt(i)) % WORD), expected, `${what}: data slot keccak(slot) + ${i}`);
  }
}

// The other build of a program the scenario runs beside the one under test.
function sameBuild(s, program) {
  const { flags } = BUILDS.find((b) => b.label === s.build);
  return buildOk(program, flags);
}

// ---------------------------------------------------------------------------------------------
// Programs

const GUESTBOOK = {
  source: `-- A guestbook: visitors sign with a message; the latest message, each visitor's own note and
-- an attachment are kept, and every signature is logged.
module Guestbook {
  latest: text
  visits: amount
  notes: map<address, text>
  attachment: bytes
  journal: text

  event Signed(visitor: address indexed, message: text)
  event Tagged(tag: text indexed, message: text, visits: amount)

  action sign(message: text) {
    latest = message
    visits += 1
    notes[caller] = message
    emit Signed(caller, message)
  }
  action tag(label: text, message: text) { emit Tagged(label, message, visits) }
  action attach(file: bytes) { attachment = file }
  action write(line: text) { journal = journal ++ line ++ "\\n" }

  view latest_message() returns text { latest }
  view note_of(visitor: address) returns text { notes[visitor] }
  view attached() returns bytes { attachment }
  view read_journal() returns text { journal }
  view echo(t: text) returns text { t }
  view echo_bytes(b: bytes) returns bytes { b }
  view second(a: text, b: text) returns text { b }
  view count() returns amount { visits }
}
`,
};

const NAMES = {
  source: `-- A name registry: the first to claim a name holds it.
module Names {
  holders: map<text, address>
  claimed: amount
  bios: map<text, text>

  error Taken(name: text, holder: address)

  action claim(name: text) {
    if holders[name] != zero_address { revert_with Taken(name, holders[name]) }
    holders[name] = caller
    claimed += 1
  }
  view holder_of(name: text) returns address { holders[name] }
  action set_bio(name: text, bio: text) { bios[name] = bio }
  view bio_of(name: text) returns text { bios[name] }
}
`,
};

// Literals of every length as views: texts (non-ASCII) and byte strings (a hex literal of 20
// or 32 bytes is an address or a hash, so those lengths are left out).
const LITERAL_TEXTS = LENGTHS.map((n) => [n, sample(n, 5)]);
const LITERAL_BLOBS = LENGTHS.filter((n) => n !== 0 && n !== 20 && n !== 32).map((n) => [n, blob(n, 3)]);
const TITLE = 'Zerlinth DAO — a common fund for the commons, € and ¥ alike';

const DAO = {
  source: `-- A DAO whose proposals have titles; a proposal without a title or with one past 280 bytes
-- is refused with the reason.
module Dao {
  public title: text = "${TITLE}"
  proposals: map<amount, text>
  next: amount

  error Rejected(reason: text, id: amount)
  event Proposed(id: amount indexed, title: text)

  action propose(t: text) {
    if t.len == 0 { revert_with Rejected("a proposal needs a title", next) }
    if t.len > 280 { revert_with Rejected("title too long: " ++ t, next) }
    proposals[next] = t
    emit Proposed(next, t)
    next += 1
  }
  action refuse(reason: text) { revert_with Rejected(reason, next) }
  view proposal(id: amount) returns text { proposals[id] }
${LITERAL_TEXTS.map(([n, t]) => `  view motto_${n}() returns text { "${t}" }`).join('\n')}
${LITERAL_BLOBS.map(([n, b]) => `  view blob_${n}() returns bytes { 0x${hex(b)} }`).join('\n')}
}
`,
};

const LONG_LITERAL = sample(300, 5);
const PROFILES = {
  source: `-- Public profiles: every field is read by a getter of its name.
module Profiles {
  public motto: text = "${TITLE}"
  public avatar: bytes
  public bios: map<address, text>
  public handles: map<text, address>

  action publish(bio: text, handle: text, image: bytes) {
    bios[caller] = bio
    handles[handle] = caller
    avatar = image
  }
}
`,
};

const WORDS = {
  source: `-- What texts and byte strings compute: comparison, concatenation, length and hashing.
module Words {
  built: text

  view same(a: text, b: text) returns bool { a == b }
  view differ(a: text, b: text) returns bool { a != b }
  view is_greeting(t: text) returns bool { t == "héllo, wörld" }
  view is_motto(t: text) returns bool { t == "${LONG_LITERAL}" }
  view motto_digest() returns hash { keccak("${LONG_LITERAL}") }
  view pick(c: bool, a: text, b: text) returns text { if c { a } else { b } }
  view joined(a: text, b: text) returns text { a ++ b }
  view exclaimed(t: text) returns text { t ++ "!" }
  view size(t: text) returns amount { t.len }
  view joined_size(a: text, b: text) returns amount { (a ++ b).len }
  view digest(t: text) returns hash { keccak(t) }
  view digest_pair(a: text, b: text) returns hash { keccak(a, b) }
  view digest_then_word(t: text, n: amount) returns hash { keccak(t, n) }
  view digest_word_then(n: amount, t: text) returns hash { keccak(n, t) }

  -- A text concatenated onto is used again afterwards.
  action build(a: text, b: text, c: text) {
    let x = a ++ b
    let y = x ++ c
    built = x ++ y
  }
  view result() returns text { built }

  view bytes_size(b: bytes) returns amount { b.len }
  view bytes_joined(a: bytes, b: bytes) returns bytes { a ++ b }
  view bytes_same(a: bytes, b: bytes) returns bool { a == b }
  view bytes_digest(b: bytes) returns hash { keccak(b) }
}
`,
};

const LOOPS = {
  source: `-- Texts built step by step in a loop, with a copy kept of the step before.
module Loops {
  marks: [amount]
  out: text

  action repeat(t: text, sep: text) {
    let acc = t
    let before = t
    for each m in marks {
      before = acc
      acc = acc ++ sep
    }
    out = before ++ "|" ++ acc
  }
  action echo_twice(t: text) {
    let kept = t
    let grown = t ++ "+"
    out = kept ++ grown
  }
  view result() returns text { out }
}
`,
};

const INDEXING = {
  source: `module Indexing {
  view byte_at(b: bytes, i: amount) returns bytes { b[i] }
  view zero_at(b: bytes, i: amount) returns bool { b[i] == 0x00 }
}
`,
};

const CALL_DATA = {
  source: `module Calls {
  view call_data() returns bytes { msg.data }
  view call_data_size() returns amount { msg.data.len }
}
`,
};

// ---------------------------------------------------------------------------------------------

describe('texts through the call data, storage and the return data', () => {
  executionTest('a text or byte string of every length comes back from a view, alone and after another', GUESTBOOK, async (s) => {
    assertFunction(s, 'echo(string)', ['string']);
    assertFunction(s, 'echo_bytes(bytes)', ['bytes']);
    assertFunction(s, 'second(string,string)', ['string']);
    for (const n of LENGTHS) {
      const t = sample(n);
      await answers(s, 'echo(string)', [t], 'string', t, show(t));
      await answers(s, 'echo_bytes(bytes)', [blob(n)], 'bytes', blob(n), `${n} raw bytes`);
      // The second text's tail comes after the first one's, whatever the first one's length.
      await answers(s, 'second(string,string)', [sample(300 - n, 1), t], 'string', t, `${show(t)} after another`);
    }
    // No limit but gas: 5,000 bytes.
    const big = sample(5000, 9);
    await answers(s, 'echo(string)', [big], 'string', big, show(big));
    await answers(s, 'second(string,string)', [big, big], 'string', big, `a ${show(big)} after another`);
    // The tails in the other order, with a gap: each text is read from its own offset.
    const [a, b] = ['first', sample(65, 2)];
    const tailB = concat(word(utf8(b).length), padded(utf8(b)));
    const tailA = concat(word(5n), padded(utf8(a)));
    const raw = concat(word(0x60 + tailB.length), word(0x60n), word(0xdeadn), tailB, tailA);
    assert.deepEqual(coder.decode(['string', 'string'], raw).toArray(), [a, b], 'the test encodes what it means');
    const swapped = await send(s, 'second(string,string)', [], { raw, isStatic: true });
    assert.equal(swapped.ok, true, 'tails in another order are read from their offsets');
    assert.equal(hex(swapped.returnValue), hex(enc(['string'], [b])));
  });

  executionTest('a text field holds every length in the Solidity string layout, a shorter value over a longer one included', GUESTBOOK, async (s) => {
    assertFunction(s, 'latest_message()', ['string']);
    // Fields take one slot each, from 0, in declaration order: a text is one slot.
    assert.deepEqual([0n, 1n, 2n, 3n], ['latest', 'visits', 'notes', 'attachment'].map((f) => slotOf(s.artifacts.layout, f)));
    await answers(s, 'latest_message()', [], 'string', '', 'never written');
    let visits = 0n;
    for (const n of [...LENGTHS, 65, 33, 31, 0, 300, 1]) {
      const t = sample(n, n);
      await acts(s, 'sign(string)', [t], show(t), { from: ALICE });
      visits += 1n;
      await answers(s, 'latest_message()', [], 'string', t, show(t));
      await assertStored(s, 0n, t, `latest = ${show(t)}`);
      // The next field is untouched by the text.
      assert.equal(await s.storage(1n), visits, `visits after ${show(t)}`);
    }
    for (const n of [300, 2, 64, 0]) {
      const b = blob(n);
      await acts(s, 'attach(bytes)', [b], `attachment of ${n} bytes`);
      await answers(s, 'attached()', [], 'bytes', b, `attachment of ${n} bytes`);
      await assertStored(s, 3n, b, `attachment of ${n} bytes`);
    }
    // The layout file says how the two fields are stored.
    for (const field of ['latest', 'attachment']) {
      assert.equal(s.artifacts.layout.find((e) => e.name === field).encoding, 'bytes', `the layout of ${field}`);
    }
  });

  executionTest('a text field appended to line by line grows from the slot into the data slots', GUESTBOOK, async (s) => {
    assertFunction(s, 'read_journal()', ['string']);
    assert.equal(slotOf(s.artifacts.layout, 'journal'), 4n);
    let journal = '';
    for (const n of [0, 10, 19, 1, 30, 64, 200, 0]) {
      const line = sample(n, n);
      await acts(s, 'write(string)', [line], `a ${show(line)} line`);
      journal += line + '\n';
      await answers(s, 'read_journal()', [], 'string', journal, `the journal after a ${show(line)} line`);
      await assertStored(s, 4n, journal, `the journal after a ${show(line)} line`, 12);
    }
  });

  executionTest("a map from addresses to texts keeps each visitor's note at keccak(address ‖ slot)", GUESTBOOK, async (s) => {
    assertFunction(s, 'note_of(address)', ['string']);
    const visitor = (k) => address(0xa000 + k);
    for (const [k, n] of LENGTHS.entries()) await acts(s, 'sign(string)', [sample(n, k)], show(sample(n, k)), { from: visitor(k) });
    for (const [k, n] of LENGTHS.entries()) {
      const t = sample(n, k);
      await answers(s, 'note_of(address)', [visitor(k)], 'string', t, `the note of visitor ${k}`);
      await assertStored(s, wordKeySlot(2n, visitor(k)), t, `notes[visitor ${k}]`);
    }
    await answers(s, 'note_of(address)', [BOB], 'string', '', 'a visitor who never signed');
    // A long note replaced by a short one.
    await acts(s, 'sign(string)', ['ok'], 'a short note over a long one', { from: visitor(7) });
    await answers(s, 'note_of(address)', [visitor(7)], 'string', 'ok', 'the replaced note');
    await assertStored(s, wordKeySlot(2n, visitor(7)), 'ok', 'notes[visitor 7] replaced');
  });

  executionTest('a map keyed by texts keeps each name at keccak(name bytes ‖ slot)', NAMES, async (s) => {
    assertFunction(s, 'holder_of(string)', ['address']);
    assert.equal(slotOf(s.artifacts.layout, 'holders'), 0n);
    const holder = (k) => address(0xb000 + k);
    const names = LENGTHS.map((n, k) => sample(n, k));
    for (const [k, name] of names.entries()) await acts(s, 'claim(string)', [name], `claim of a ${show(name)}`, { from: holder(k) });
    for (const [k, name] of names.entries()) {
      await answers(s, 'holder_of(string)', [name], 'address', holder(k), `holder of a ${show(name)}`);
      assert.equal(await s.storage(bytesKeySlot(0n, name)), BigInt(holder(k)), `holders[${show(name)}] in storage`);
    }
    assert.equal(await s.storage(1n), BigInt(names.length), 'claimed');
    // Keys that agree on their padded words are still other keys: the key is its bytes.
    for (const other of [names[0] + '\u0000', names[1] + '\u0000', names[2] + '\u0000', utf8(names[7]).slice(0, -1), names[6] + 'x']) {
      await answers(s, 'holder_of(string)', [other], 'address', address(0), `an unclaimed ${show(other)}`);
    }
    await acts(s, 'claim(string)', ['\u0000'], 'the name of one zero byte', { from: CAROL });
    await answers(s, 'holder_of(string)', ['\u0000'], 'address', CAROL, 'the name of one zero byte');
    await answers(s, 'holder_of(string)', [''], 'address', holder(0), 'the empty name is another name');
  });

  executionTest('a map from texts to texts keeps each bio in the string layout at keccak(name bytes ‖ slot)', NAMES, async (s) => {
    assertFunction(s, 'bio_of(string)', ['string']);
    assert.equal(slotOf(s.artifacts.layout, 'bios'), 2n);
    const rows = LENGTHS.map((n, k) => [sample(LENGTHS[LENGTHS.length - 1 - k], k + 3), sample(n, k)]);
    for (const [name, bio] of rows) await acts(s, 'set_bio(string,string)', [name, bio], `the bio of a ${show(name)}`);
    for (const [name, bio] of rows) {
      await answers(s, 'bio_of(string)', [name], 'string', bio, `the bio of a ${show(name)}`);
      await assertStored(s, bytesKeySlot(2n, name), bio, `bios[${show(name)}]`);
    }
    await answers(s, 'bio_of(string)', ['nobody'], 'string', '', 'no bio');
  });

  executionTest('events carry a text in their data, and an indexed text as the hash of its bytes', GUESTBOOK, async (s) => {
    assertDeclared(s, 'event', 'Signed(address,string)', [true, false]);
    assertDeclared(s, 'event', 'Tagged(string,string,uint256)', [true, false, false]);
    for (const n of LENGTHS) {
      const t = sample(n, 2);
      const signed = await acts(s, 'sign(string)', [t], show(t), { from: BOB });
      assert.deepEqual(signed.logs, [{
        address: s.address,
        topics: [topicOf('Signed(address,string)'), BigInt(BOB)],
        data: enc(['string'], [t]),
      }], `Signed with a ${show(t)}`);
    }
    const visits = BigInt(LENGTHS.length);
    for (const [k, n] of LENGTHS.entries()) {
      const label = sample(n, 4);
      const message = sample(LENGTHS[LENGTHS.length - 1 - k], 6);
      const tagged = await acts(s, 'tag(string,string)', [label, message], `tag ${show(label)}`);
      assert.deepEqual(tagged.logs, [{
        address: s.address,
        topics: [topicOf('Tagged(string,string,uint256)'), hashOf(utf8(label))],
        data: enc(['string', 'uint256'], [message, visits]),
      }], `Tagged with a ${show(label)} tag and a ${show(message)} message`);
    }
  });

  executionTest('a custom error carries a text of every length, beside a word', DAO, async (s) => {
    assertDeclared(s, 'error', 'Rejected(string,uint256)');
    for (const n of LENGTHS) {
      const reason = sample(n, 3);
      await revertsWithError(s, 'refuse(string)', [reason], 'Rejected(string,uint256)', [reason, 0n], show(reason));
    }
  });

  executionTest('a name already taken is refused with the name and its holder', NAMES, async (s) => {
    assertDeclared(s, 'error', 'Taken(string,address)');
    for (const n of LENGTHS) {
      const name = sample(n, 8);
      await acts(s, 'claim(string)', [name], `first claim of a ${show(name)}`, { from: ALICE });
      await revertsWithError(s, 'claim(string)', [name], 'Taken(string,address)', [name, ALICE], `second claim of a ${show(name)}`, { from: BOB });
      await answers(s, 'holder_of(string)', [name], 'address', ALICE, `holder of a ${show(name)}`);
    }
    assert.equal(await s.storage(1n), BigInt(LENGTHS.length), 'only the first claims counted');
  });

  executionTest('text and byte-string literals of every length', DAO, async (s) => {
    for (const [n, t] of LITERAL_TEXTS) {
      assertFunction(s, `motto_${n}()`, ['string']);
      await answers(s, `motto_${n}()`, [], 'string', t, `a ${n}-byte text literal`);
    }
    for (const [n, b] of LITERAL_BLOBS) {
      assertFunction(s, `blob_${n}()`, ['bytes']);
      await answers(s, `blob_${n}()`, [], 'bytes', b, `a ${n}-byte hex literal`);
    }
  });

  executionTest('a public text field is initialised at deployment and read by its getter', DAO, async (s) => {
    assertFunction(s, 'title()', ['string']);
    await answers(s, 'title()', [], 'string', TITLE, 'the public field initialised by the constructor');
    await assertStored(s, 0n, TITLE, 'the title');
  });

  executionTest('public text, byte-string and map fields are read by getters of their names', PROFILES, async (s) => {
    assertFunction(s, 'motto()', ['string']);
    assertFunction(s, 'avatar()', ['bytes']);
    assertFunction(s, 'bios(address)', ['string']);
    assertFunction(s, 'handles(string)', ['address']);
    await answers(s, 'motto()', [], 'string', TITLE, 'the initialised motto');
    await answers(s, 'avatar()', [], 'bytes', new Uint8Array(0), 'no avatar yet');
    for (const [k, n] of LENGTHS.entries()) {
      const who = address(0xc000 + k);
      const [bio, handle, image] = [sample(n, k), sample(LENGTHS[LENGTHS.length - 1 - k], k + 1), blob(n, k)];
      await acts(s, 'publish(string,string,bytes)', [bio, handle, image], `a ${show(bio)} bio`, { from: who });
      await answers(s, 'bios(address)', [who], 'string', bio, `the ${show(bio)} bio`);
      await answers(s, 'handles(string)', [handle], 'address', who, `the ${show(handle)} handle`);
      await answers(s, 'avatar()', [], 'bytes', image, `a ${n}-byte avatar`);
    }
  });

  executionTest('a DAO keeps each proposal title by id, logs it, and refuses a missing or overlong title with the reason', DAO, async (s) => {
    assertDeclared(s, 'event', 'Proposed(uint256,string)', [true, false]);
    assertFunction(s, 'proposal(uint256)', ['string']);
    const titles = [];
    for (const n of LENGTHS) {
      const t = sample(n, 1);
      const id = BigInt(titles.length);
      if (n === 0) {
        await revertsWithError(s, 'propose(string)', [t], 'Rejected(string,uint256)', ['a proposal needs a title', id], 'an empty title');
        continue;
      }
      if (n > 280) {
        await revertsWithError(s, 'propose(string)', [t], 'Rejected(string,uint256)', ['title too long: ' + t, id], `a ${show(t)} title`);
        continue;
      }
      const proposed = await acts(s, 'propose(string)', [t], `a ${show(t)} title`);
      assert.deepEqual(proposed.logs, [{ address: s.address, topics: [topicOf('Proposed(uint256,string)'), id], data: enc(['string'], [t]) }]);
      titles.push(t);
    }
    // 280 bytes is still a title; 281 is not.
    await acts(s, 'propose(string)', [sample(280, 2)], 'a 280-byte title');
    titles.push(sample(280, 2));
    await revertsWithError(s, 'propose(string)', [sample(281, 2)], 'Rejected(string,uint256)', ['title too long: ' + sample(281, 2), BigInt(titles.length)], 'a 281-byte title');
    for (const [id, t] of titles.entries()) {
      await answers(s, 'proposal(uint256)', [BigInt(id)], 'string', t, `proposal ${id}`);
      await assertStored(s, wordKeySlot(1n, id), t, `proposals[${id}]`);
    }
    await answers(s, 'proposal(uint256)', [BigInt(titles.length)], 'string', '', 'a proposal never made');
    assert.equal(await s.storage(2n), BigInt(titles.length), 'next');
  });
});

// The arguments of sign(string) around a 5-byte "hello": the head (offset), the length word
// and the data word, each replaceable.
function signData({ offset = 0x20n, length = 5n, data = padded(utf8('hello')) } = {}) {
  return concat(word(offset), word(length), data);
}

// Each row: what is wrong, and the argument bytes after the selector of sign(string).
const MALFORMED = [
  ['no head word', new Uint8Array(0)],
  ['a head word one byte short', signData().slice(0, 31)],
  ['an offset pointing at the end of the call data', signData({ offset: 0x60n })],
  ['an offset whose length word runs past the end', signData({ offset: 0x50n })],
  ['an offset far past the end', signData({ offset: 1n << 32n })],
  ['an offset of 2^256 - 1', signData({ offset: MAX })],
  ['an offset that wraps to the start of the call data', signData({ offset: WORD - 4n })],
  ['a length one byte past the end', signData({ length: 33n })],
  ['a length past the end by a word', signData({ length: 64n })],
  ['a length of 2^32', signData({ length: 1n << 32n })],
  ['a length of 2^255', signData({ length: 1n << 255n })],
  ['a length of 2^256 - 1', signData({ length: MAX })],
  ['a length that wraps past the start', signData({ length: WORD - 0x20n })],
  ['the data cut two bytes short', signData({ data: utf8('hel') })],
  ['the length word cut', signData().slice(0, 32 + 16)],
];

describe('malformed call data', () => {
  executionTest('a text whose offset or length points past the call data reverts with empty data, before any effect', GUESTBOOK, async (s) => {
    // The rows mean what they say: the well-formed base decodes to "hello", each row does not.
    assert.deepEqual(coder.decode(['string'], signData()).toArray(), ['hello']);
    for (const [what, raw] of MALFORMED) assert.throws(() => coder.decode(['string'], raw)[0], `ethers decodes the row "${what}"`);

    await acts(s, 'sign(string)', ['before'], 'the first signature', { from: ALICE });
    for (const [what, raw] of MALFORMED) {
      await revertsEmpty(s, 'sign(string)', [], what, { raw, from: BOB });
      await revertsEmpty(s, 'echo(string)', [], `${what} (a view)`, { raw, isStatic: true });
    }
    await answers(s, 'latest_message()', [], 'string', 'before', 'nothing was written');
    assert.equal(await s.storage(1n), 1n, 'visits');
    await answers(s, 'note_of(address)', [BOB], 'string', '', 'no note was written');

    // The bytes of a text need no padding after them; a text in the call data is accepted
    // exactly when all its bytes are there.
    await acts(s, 'sign(string)', [], 'unpadded data', { raw: signData({ data: utf8('hello') }) });
    await answers(s, 'latest_message()', [], 'string', 'hello', 'unpadded data');
    // A byte string too: its length past the end reverts.
    const attachment = concat(word(0x20n), word(3n), fromHex('abcdef'));
    await acts(s, 'attach(bytes)', [], '3 unpadded bytes', { raw: attachment });
    await answers(s, 'attached()', [], 'bytes', fromHex('abcdef'), '3 unpadded bytes');
    await revertsEmpty(s, 'attach(bytes)', [], 'a byte string one byte past the end', { raw: concat(word(0x20n), word(4n), fromHex('abcdef')) });
    await revertsEmpty(s, 'attach(bytes)', [], 'a byte string of 2^64 bytes', { raw: concat(word(0x20n), word(1n << 64n), fromHex('abcdef')) });
    await answers(s, 'attached()', [], 'bytes', fromHex('abcdef'), 'unchanged');
    // The second of two texts: its offset past the end reverts even when the first is good.
    const two = enc(['string', 'string'], ['a', 'b']);
    const badSecond = concat(two.slice(0, 32), word(0x1000n), two.slice(64));
    await revertsEmpty(s, 'second(string,string)', [], 'a second offset past the end', { raw: badSecond, isStatic: true });
  });
});

// Pairs of texts and whether they are equal. Texts given as bytes may differ in one byte
// anywhere, be a prefix of the other, or agree on their zero-padded words.
const EQUALITY = [
  ['', '', true],
  ['', 'a', false],
  ['a', 'a', true],
  ['é', 'e', false],
  ['ab', 'ab\u0000', false],
  [sample(31), sample(31), true],
  [sample(31), sample(31) + '\u0000', false],
  [utf8(sample(32)), flip(utf8(sample(32)), 31), false],
  [utf8(sample(33)), utf8(sample(33)).slice(0, 32), false],
  [utf8(sample(64)), flip(utf8(sample(64)), 0), false],
  [utf8(sample(65)), flip(utf8(sample(65)), 64), false],
  [sample(65), sample(65), true],
  [sample(300), sample(300), true],
  [utf8(sample(300)), flip(utf8(sample(300)), 299), false],
  [utf8(sample(300)), flip(utf8(sample(300)), 150), false],
];

describe('operations on texts', () => {
  executionTest('== and != compare length and bytes', WORDS, async (s) => {
    for (const [a, b, equal] of EQUALITY) {
      const what = `${show(a)} and ${show(b)}`;
      await answers(s, 'same(string,string)', [a, b], 'bool', equal, what);
      await answers(s, 'same(string,string)', [b, a], 'bool', equal, `${what}, swapped`);
      await answers(s, 'differ(string,string)', [a, b], 'bool', !equal, what);
    }
    for (const [t, equal] of [['héllo, wörld', true], ['hello, world', false], ['héllo, wörld!', false], ['', false]]) {
      await answers(s, 'is_greeting(string)', [t], 'bool', equal, `the literal against "${t}"`);
    }
    const motto = utf8(LONG_LITERAL);
    for (const [t, equal] of [[motto, true], [flip(motto, 299), false], [motto.slice(0, 299), false], [concat(motto, utf8('!')), false]]) {
      await answers(s, 'is_motto(string)', [t], 'bool', equal, `a 300-byte literal against a ${show(t)}`);
    }
    for (const [a, b, equal] of [[blob(40), blob(40), true], [blob(40), flip(blob(40), 39), false], [fromHex('00'), new Uint8Array(0), false]]) {
      await answers(s, 'bytes_same(bytes,bytes)', [a, b], 'bool', equal, `byte strings of ${a.length} and ${b.length} bytes`);
    }
  });

  executionTest('++ concatenates texts of every length, a literal, and a text that is used again; a conditional picks a text', WORDS, async (s) => {
    for (const m of LENGTHS) {
      for (const n of LENGTHS) {
        const [a, b] = [sample(m, 1), sample(n, 2)];
        await answers(s, 'joined(string,string)', [a, b], 'string', a + b, `${show(a)} ++ ${show(b)}`);
        await answers(s, 'joined_size(string,string)', [a, b], 'uint256', BigInt(m + n), `(${show(a)} ++ ${show(b)}).len`);
      }
      await answers(s, 'exclaimed(string)', [sample(m)], 'string', sample(m) + '!', `${show(sample(m))} ++ "!"`);
    }
    for (const [a, b, c] of [['x', 'y', 'z'], [sample(31), sample(1), sample(33)], [sample(300), '', sample(65)], ['', sample(32), '']]) {
      const what = `build from ${[a, b, c].map(show).join(', ')}`;
      await acts(s, 'build(string,string,string)', [a, b, c], what);
      // x = a ++ b, y = x ++ c, built = x ++ y: x is still a ++ b when it is used again.
      await answers(s, 'result()', [], 'string', a + b + a + b + c, what);
    }
    for (const [c, a, b] of [[true, sample(65), ''], [false, sample(65), sample(33, 1)], [false, 'x', sample(300, 2)]]) {
      await answers(s, 'pick(bool,string,string)', [c, a, b], 'string', c ? a : b, `a conditional between a ${show(a)} and a ${show(b)}`);
    }
    await answers(s, 'bytes_joined(bytes,bytes)', [blob(33), blob(31, 1)], 'bytes', concat(blob(33), blob(31, 1)), 'byte strings');
    await answers(s, 'bytes_joined(bytes,bytes)', [new Uint8Array(0), blob(300)], 'bytes', blob(300), 'onto an empty byte string');
  });

  executionTest('.len counts bytes; keccak hashes the exact bytes, a word as its 32 bytes, in order', WORDS, async (s) => {
    for (const n of LENGTHS) {
      const t = sample(n, 3);
      await answers(s, 'size(string)', [t], 'uint256', BigInt(n), show(t));
      await answers(s, 'bytes_size(bytes)', [blob(n)], 'uint256', BigInt(n), `${n} raw bytes`);
      await answers(s, 'digest(string)', [t], 'bytes32', keccak_256(utf8(t)), `keccak of a ${show(t)}`);
      await answers(s, 'bytes_digest(bytes)', [blob(n)], 'bytes32', keccak_256(blob(n)), `keccak of ${n} raw bytes`);
      const w = 0x1234n + BigInt(n);
      await answers(s, 'digest_then_word(string,uint256)', [t, w], 'bytes32', keccak_256(concat(utf8(t), word(w))), `keccak(${show(t)}, word)`);
      await answers(s, 'digest_word_then(uint256,string)', [w, t], 'bytes32', keccak_256(concat(word(w), utf8(t))), `keccak(word, ${show(t)})`);
    }
    await answers(s, 'motto_digest()', [], 'bytes32', keccak_256(utf8(LONG_LITERAL)), 'keccak of a 300-byte literal');
    await answers(s, 'size(string)', ['é'], 'uint256', 2n, '"é" is two bytes');
    await answers(s, 'size(string)', ['😀'], 'uint256', 4n, 'an emoji is four bytes');
    // Two texts hash as their bytes one after the other, without lengths.
    for (const [a, b] of [['ab', 'c'], ['a', 'bc'], [sample(33), sample(31)], ['', '']]) {
      await answers(s, 'digest_pair(string,string)', [a, b], 'bytes32', keccak_256(utf8(a + b)), `keccak(${show(a)}, ${show(b)})`);
    }
  });

  executionTest('a text grown in a loop, and a copy of the step before, stay what the program says', LOOPS, async (s) => {
    const marks = 0n;
    assert.equal(slotOf(s.artifacts.layout, 'marks'), marks);
    for (const steps of [0, 1, 2, 5, 40]) {
      // Only the list's length matters: the loop runs once per element.
      await s.chain.setStorage(s.address, marks, BigInt(steps));
      for (const [t, sep] of [['a', 'é'], [sample(31), sample(2, 1)], [sample(33), sample(31, 2)], ['', sample(65)]]) {
        await acts(s, 'repeat(string,string)', [t, sep], `${steps} steps`);
        const acc = t + sep.repeat(steps);
        const before = steps === 0 ? t : t + sep.repeat(steps - 1);
        await answers(s, 'result()', [], 'string', before + '|' + acc, `${steps} steps of a ${show(sep)} onto a ${show(t)}`);
      }
    }
    for (const n of LENGTHS) {
      const t = sample(n, 3);
      await acts(s, 'echo_twice(string)', [t], show(t));
      await answers(s, 'result()', [], 'string', t + t + '+', `a ${show(t)} kept and grown`);
    }
  });

  executionTest('a byte string indexes to the one-byte string at i, and reverts from its length on', INDEXING, async (s) => {
    assertFunction(s, 'byte_at(bytes,uint256)', ['bytes']);
    for (const n of LENGTHS) {
      const b = blob(n);
      for (const i of [0, 1, 30, 31, 32, 33, 63, 64, n - 1].filter((i) => i >= 0 && i < n)) {
        await answers(s, 'byte_at(bytes,uint256)', [b, BigInt(i)], 'bytes', b.slice(i, i + 1), `byte ${i} of ${n}`);
        await answers(s, 'zero_at(bytes,uint256)', [b, BigInt(i)], 'bool', b[i] === 0, `byte ${i} of ${n} == 0x00`);
      }
      for (const i of [BigInt(n), BigInt(n) + 1n, 1n << 255n, MAX]) {
        await revertsEmpty(s, 'byte_at(bytes,uint256)', [b, i], `byte ${i} of ${n}`, { isStatic: true });
      }
    }
    const zero = blob(300).indexOf(0);
    assert.ok(zero > 0, 'the test blob holds a zero byte');
    await answers(s, 'zero_at(bytes,uint256)', [blob(300), BigInt(zero)], 'bool', true, 'a zero byte');
  });

  executionTest('msg.data is every byte of the call data, also past the arguments', CALL_DATA, async (s) => {
    const bare = selectorOf('call_data()');
    await answers(s, 'call_data()', [], 'bytes', bare, 'the bare selector');
    const extra = blob(70);
    const long = await send(s, 'call_data()', [], { raw: extra, isStatic: true });
    assert.equal(hex(long.returnValue), hex(enc(['bytes'], [concat(bare, extra)])), 'msg.data with 70 more bytes');
    const size = await send(s, 'call_data_size()', [], { raw: extra, isStatic: true });
    assert.equal(hex(size.returnValue), hex(word(74n)), 'msg.data.len');
  });
});

// ---------------------------------------------------------------------------------------------
// Between contracts

const ZLOTY_NAME = sample(65, 4);
const ZLOTY = {
  source: `token Zloty {
  name: "${ZLOTY_NAME}"
  symbol: "ZŁ"
  decimals: 2
}
`,
};

const SHELF = {
  source: `-- Reads a token's name and symbol and relays texts to another contract's view.
external contract Erc20 {
  function name() view returns text
  function symbol() view returns text
}
external contract Echo {
  function echo(text t) view returns text
}

module Shelf {
  shown: text

  action show_name(coin: address) { shown = Erc20.at(coin).name() }
  view symbol_of(coin: address) returns text { Erc20.at(coin).symbol() }
  view relay(peer: address, t: text) returns text { Echo.at(peer).echo(t) }
  view relay_pair(peer: address, t: text) returns text { Echo.at(peer).echo(t ++ "1") ++ Echo.at(peer).echo(t ++ "2") }
  view on_shelf() returns text { shown }
}
`,
};

// A callee written by hand that answers every call with `words` (bigints or 32-byte arrays),
// cut to `size` bytes.
function answering(words, size = 32 * words.length) {
  const items = words.flatMap((w, k) => [w, BigInt(32 * k), 'MSTORE']);
  return deployment([], assemble([...items, BigInt(size), 'PUSH0', 'RETURN']));
}

const HELLO = padded(utf8('hello'));

describe('texts between contracts', () => {
  executionTest("a contract reads another's ERC-20 name and symbol, and passes texts to its views", SHELF, async (s) => {
    const token = sameBuild(s, ZLOTY);
    const book = sameBuild(s, GUESTBOOK);
    const zloty = (await s.chain.deploy(token.bytecode, { from: BOB })).address;
    const echo = (await s.chain.deploy(book.bytecode, { from: BOB })).address;
    assertFunction(s, 'symbol_of(address)', ['string']);
    assertFunction(s, 'relay(address,string)', ['string']);

    // The token answers its own name and symbol as ABI strings.
    for (const [signature, text] of [['name()', ZLOTY_NAME], ['symbol()', 'ZŁ']]) {
      const own = await s.chain.run({ from: ALICE, to: zloty, data: selectorOf(signature), isStatic: true });
      assert.equal(hex(own.returnValue), hex(enc(['string'], [text])), `the token's own ${signature}`);
    }
    await answers(s, 'symbol_of(address)', [zloty], 'string', 'ZŁ', 'the symbol');
    await acts(s, 'show_name(address)', [zloty], 'the name');
    await answers(s, 'on_shelf()', [], 'string', ZLOTY_NAME, 'the name, stored');
    await assertStored(s, 0n, ZLOTY_NAME, 'the name, stored');
    for (const n of LENGTHS) {
      const t = sample(n, 6);
      await answers(s, 'relay(address,string)', [echo, t], 'string', t, `a ${show(t)} there and back`);
      // The first answer is kept while the second call is made.
      await answers(s, 'relay_pair(address,string)', [echo, t], 'string', `${t}1${t}2`, `a ${show(t)} there and back twice`);
    }
  });

  executionTest('an answer that is no ABI string reverts; one from another offset is read from it', SHELF, async (s) => {
    const deploy = async (code) => (await s.chain.deploy(code, { from: BOB })).address;
    const bad = [
      ['no answer', answering([])],
      ['only the offset', answering([0x20n])],
      ['a length past the answer', answering([0x20n, 100n])],
      ['a length of 2^256 - 1', answering([0x20n, MAX, HELLO])],
      ['an offset past the answer', answering([0x60n, 5n, HELLO])],
      ['an offset of 2^256 - 1', answering([MAX, 5n, HELLO])],
      ['the data cut short', answering([0x20n, 5n, HELLO], 64 + 3)],
      ['a head cut short', answering([0x20n], 31)],
    ];
    for (const [what, code] of bad) {
      const callee = await deploy(code);
      await revertsEmpty(s, 'relay(address,string)', [callee, 'hi'], what, { isStatic: true });
      await revertsEmpty(s, 'symbol_of(address)', [callee], what, { isStatic: true });
    }
    await revertsEmpty(s, 'symbol_of(address)', [ALICE], 'an account without code', { isStatic: true });
    const good = [
      ['the canonical answer', answering([0x20n, 5n, HELLO]), 'hello'],
      ['an answer from offset 0x40', answering([0x40n, 0xdeadn, 5n, HELLO]), 'hello'],
      ['unpadded data', answering([0x20n, 5n, HELLO], 64 + 5), 'hello'],
      ['an empty text', answering([0x20n, 0n]), ''],
    ];
    for (const [what, code, text] of good) {
      const callee = await deploy(code);
      await answers(s, 'relay(address,string)', [callee, 'hi'], 'string', text, what);
      await answers(s, 'symbol_of(address)', [callee], 'string', text, what);
    }
  });
});

// ---------------------------------------------------------------------------------------------
// Post-quantum keys

const KEYS = {
  source: `-- Post-quantum public keys, one per account.
registry Keys {
}
`,
};

describe('a registry of post-quantum keys', () => {
  executionTest('registers and returns keys of 1,000 bytes and more, stored and logged as bytes', KEYS, async (s) => {
    assertFunction(s, 'register(bytes)', []);
    assertFunction(s, 'key_of(address)', ['bytes']);
    assertDeclared(s, 'event', 'KeyRegistered(address,bytes)', [true, false]);
    assert.equal(slotOf(s.artifacts.layout, 'keys'), 0n);
    // A Dilithium2 public key has 1,312 bytes; the other key ends inside a word.
    const keys = [[ALICE, blob(1312, 1)], [BOB, blob(1001, 2)]];
    for (const [who, key] of keys) {
      const registered = await acts(s, 'register(bytes)', [key], `a ${key.length}-byte key`, { from: who });
      assert.deepEqual(registered.logs, [{
        address: s.address,
        topics: [topicOf('KeyRegistered(address,bytes)'), BigInt(who)],
        data: enc(['bytes'], [key]),
      }], `KeyRegistered for a ${key.length}-byte key`);
    }
    for (const [who, key] of keys) {
      await answers(s, 'key_of(address)', [who], 'bytes', key, `the ${key.length}-byte key`);
      await assertStored(s, wordKeySlot(0n, who), key, `keys[${who}]`, 45);
    }
    await answers(s, 'key_of(address)', [CAROL], 'bytes', new Uint8Array(0), 'no key');
    await revertsWithError(s, 'register(bytes)', [blob(1312, 3)], 'AlreadyRegistered()', [], 'a second registration', { from: ALICE });
    await answers(s, 'key_of(address)', [ALICE], 'bytes', keys[0][1], 'the first key stays');
  });
});

// ---------------------------------------------------------------------------------------------
// Proofs and signatures reach their verifiers

const BRIDGE = {
  source: `-- Releases funds on a proof the verifier accepts.
module Bridge {
  public released: amount
  action release(amt: amount, proof: bytes) verified_by(proof) { released += amt }
}
`,
};

const ROTATING = {
  source: `-- Keys rotated under a signature by the old key over the new key and the rotation count.
registry Rotating {
  keys: map<address, pq_key>
  registered: map<address, bool>
  public rotations: map<address, amount>

  action rotate(next: pq_key, signature: bytes)
    when registered[caller]
    pq_signed(keccak(next, rotations[caller]), signature, keys[caller])
  {
    keys[caller] = next
    rotations[caller] += 1
  }
}
`,
};

const asHex = (bytes) => '0x' + hex(bytes);

describe('proofs and signatures reach their verifiers byte for byte', () => {
  executionTest('a verified_by proof of every length reaches the verifier as its bytes', BRIDGE, async (s) => {
    assertFunction(s, 'release(uint256,bytes)', []);
    let released = 0n;
    for (const n of LENGTHS) {
      const proof = blob(n, 4);
      await acts(s, 'release(uint256,bytes)', [BigInt(n) + 1n, proof], `a ${n}-byte proof`);
      released += BigInt(n) + 1n;
      const calls = s.mock.callsTo('ZkVerify');
      // The verifier is asked about the proof (an empty statement under a zero hash).
      assert.deepEqual(calls[calls.length - 1].args, [0n, asHex(proof), '0x'], `what the verifier saw of a ${n}-byte proof`);
    }
    assert.equal(await s.storage(0n), released, 'released');
  });

  executionTest('a key rotation hands the old key and the signature to the signature check', ROTATING, async (s) => {
    const first = blob(1312, 5);
    const next = blob(1312, 6);
    const signature = blob(2420, 7);
    await acts(s, 'register(bytes)', [first], 'the first key', { from: ALICE });
    await acts(s, 'rotate(bytes,bytes)', [next, signature], 'a rotation', { from: ALICE });
    const [check] = s.mock.callsTo('PqVerifyDilithium');
    // The signed message is the hash of the new key's bytes and the rotation count, hashed once
    // more as a word by the check: (key, message hash, signature).
    const message = keccak_256(concat(next, word(0n)));
    assert.deepEqual(check.args, [asHex(first), hashOf(message), asHex(signature)], 'what the signature check saw');
    await answers(s, 'key_of(address)', [ALICE], 'bytes', next, 'the rotated key');
    await answers(s, 'rotations(address)', [ALICE], 'uint256', 1n, 'one rotation');
    // Without a registration there is nothing to rotate.
    const refused = await send(s, 'rotate(bytes,bytes)', [next, signature], { from: BOB });
    assert.equal(refused.ok, false, 'a rotation without a key');
  });
});
