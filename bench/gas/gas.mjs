// The execution gas of everyday operations, in contracts built by zerlinthc and in the same
// contracts built by solc. Two pairs:
//
// - texts (text_gas.zl, TextGas.sol): storing a 100-byte text into a field, reading it back
//   through a view, and emitting it as the one non-indexed argument of an event;
// - structs (struct_gas.zl, StructGas.sol): appending three-member structs to a list (words
//   only, and with a short text member), reading one member through a view, updating it,
//   reading the whole element through a view, and writing and reading a member of a map entry.
//
//   make bench-gas                      (builds the compiler, installs from the lockfile)
//   cd bench/gas && npm ci && ZERLINTHC=path/to/zerlinthc node gas.mjs
//
// ZERLINTHC defaults to build/bin/zerlinthc in this checkout.
//
// What is measured: `executionGasUsed` of one top-level message run by @ethereumjs/evm, that is
// the gas the contract's code spends from its first instruction to its STOP or RETURN (opcodes,
// memory expansion, cold storage and hashing), as the first call of a fresh transaction. Not
// included: the 21000 of a transaction, the call data's 4/16 gas per byte (the same for both
// contracts, which take the same call data), and refunds (none of these operations earns one).
// Each call runs with fresh warm sets and original storage values, as a new transaction would.
//
// A figure is printed only when the call did what the program says (the slots written, the
// views' return data and the event's data are checked against encodings computed here from
// the programs' meaning); a build that is refused or that gets a result wrong shows why
// instead. The exit status is 1 when some figure is missing, never because of a ratio: this
// reports, it does not judge.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { Common, Hardfork, Mainnet } from '@ethereumjs/common';
import { createEVM } from '@ethereumjs/evm';
import { createAddressFromString } from '@ethereumjs/util';
import { keccak_256 } from '@noble/hashes/sha3.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
const compilerPath = process.env.ZERLINTHC
  ? path.resolve(process.env.ZERLINTHC)
  : path.resolve(repoRoot, 'build/bin/zerlinthc');
const solc = createRequire(import.meta.url)('solc');

// The end-to-end suite's EVM: Shanghai, the first hardfork with PUSH0, which both compilers use.
const HARDFORK = Hardfork.Shanghai;
const SOLC_SETTINGS = { optimizer: { enabled: true, runs: 200 }, evmVersion: 'shanghai' };
const DEPLOYER = '0xde91010000000000000000000000000000000001';
const GAS_LIMIT = 30_000_000n;
const TEXT_BYTES = 100;

const BUILDS = [
  { label: 'optimized', flags: [] },
  { label: '-O0', flags: ['-O0'] },
];

// ---- bytes, hashing and the ABI

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const fromHex = (text) => new Uint8Array(Buffer.from(text.replace(/^0x/, '').trim(), 'hex'));
const keccak = (bytes) => keccak_256(bytes);
const concat = (...parts) => new Uint8Array(Buffer.concat(parts.map((p) => Buffer.from(p))));
const utf8 = (text) => new Uint8Array(Buffer.from(text, 'utf8'));
const toBigInt = (bytes) => BigInt('0x' + (hex(bytes) || '0'));

function word(n) {
  return fromHex(BigInt(n).toString(16).padStart(64, '0'));
}

function padded(bytes) {
  const out = new Uint8Array(Math.ceil(bytes.length / 32) * 32);
  out.set(bytes);
  return out;
}

function selector(signature) {
  return keccak(utf8(signature)).slice(0, 4);
}

// ABI types as this file writes them: 'uint256', 'address', 'string', or an array of types
// for a tuple. Values: a bigint for a word (an address too), a Uint8Array for a string, an
// array for a tuple.
const canonical = (type) => (Array.isArray(type) ? `(${type.map(canonical).join(',')})` : type);
const isDynamic = (type) => type === 'string' || (Array.isArray(type) && type.some(isDynamic));
const headSize = (type) => (Array.isArray(type) && !isDynamic(type) ? 32 * type.length : 32);

// The ABI encoding of a tuple of `types`: the heads, then the tails, each dynamic head holding
// its tail's offset from the first head.
function encode(types, values) {
  if (types.length !== values.length) throw new Error(`${types.length} types for ${values.length} values`);
  let offset = types.reduce((n, t) => n + headSize(t), 0);
  const heads = [];
  const tails = [];
  types.forEach((type, i) => {
    const inner = encodeOne(type, values[i]);
    if (!isDynamic(type)) {
      heads.push(inner);
      return;
    }
    heads.push(word(offset));
    tails.push(inner);
    offset += inner.length;
  });
  return concat(...heads, ...tails);
}

function encodeOne(type, value) {
  if (Array.isArray(type)) return encode(type, value);
  if (type === 'string') return concat(word(value.length), padded(value));
  if (type === 'uint256' || type === 'address') return word(value);
  throw new Error(`no encoding for ${type}`);
}

// The type of an ABI JSON parameter, as `canonical` writes it.
function abiType(param) {
  if (param.type === 'tuple') return `(${param.components.map(abiType).join(',')})`;
  return param.type;
}

// Call data for `name(types)`, after checking that the contract's ABI declares exactly that
// function, so that both contracts are sure to be called the same way.
function callData(abi, name, types, values) {
  const signature = `${name}(${types.map(canonical).join(',')})`;
  const fn = abi.find((e) => e.type === 'function' && e.name === name);
  if (!fn) throw new Error(`the ABI has no function ${name}`);
  const declared = `${name}(${fn.inputs.map(abiType).join(',')})`;
  if (declared !== signature) throw new Error(`the ABI declares ${declared}, not ${signature}`);
  return concat(selector(signature), encode(types, values));
}

// The slots a text at `slot` holds after storing `bytes`, in the Solidity layout of a string:
// short texts in the slot itself, long ones as 2·n+1 there and the bytes from keccak(slot).
function textSlots(slot, bytes) {
  const slots = new Map();
  if (bytes.length <= 31) {
    const w = new Uint8Array(32);
    w.set(bytes);
    w[31] = 2 * bytes.length;
    slots.set(slot, toBigInt(w));
    return slots;
  }
  slots.set(slot, BigInt(2 * bytes.length + 1));
  const base = toBigInt(keccak(word(slot)));
  const data = padded(bytes);
  for (let i = 0; i < data.length / 32; i++) {
    slots.set((base + BigInt(i)) % (1n << 256n), toBigInt(data.slice(32 * i, 32 * i + 32)));
  }
  return slots;
}

// Element `i` of a list at `slot` whose elements take `size` slots: from keccak(slot) + i·size.
const elementSlot = (slot, i, size) => (toBigInt(keccak(word(slot))) + BigInt(i) * BigInt(size)) % (1n << 256n);
// The entry of a map at `slot` for a word key: keccak(key ‖ slot).
const entrySlot = (slot, key) => toBigInt(keccak(concat(word(key), word(slot))));

// ---- the EVM

class Chain {
  static async create() {
    const common = new Common({ chain: Mainnet, hardfork: HARDFORK });
    return new Chain(await createEVM({ common }));
  }

  constructor(evm) {
    this.evm = evm;
  }

  // One message as the only call of a new transaction: the warm sets and the original storage
  // values (what SSTORE prices against) start afresh, and the sender, the callee, the
  // precompiles and the coinbase are warm, as a transaction makes them.
  async transact({ to, data }) {
    await this.evm.journal.cleanup();
    this.evm.stateManager.originalStorageCache.clear();
    const warm = [DEPLOYER, to ?? '0x' + '00'.repeat(20), '0x' + '00'.repeat(20)];
    for (let p = 1; p <= 9; p++) warm.push('0x' + p.toString(16).padStart(40, '0'));
    for (const a of warm) this.evm.journal.addAlwaysWarmAddress(a.slice(2));
    const result = await this.evm.runCall({
      caller: createAddressFromString(DEPLOYER),
      origin: createAddressFromString(DEPLOYER),
      to: to === undefined ? undefined : createAddressFromString(to),
      data,
      gasLimit: GAS_LIMIT,
    });
    const exec = result.execResult;
    return {
      ok: exec.exceptionError === undefined,
      error: exec.exceptionError?.error,
      gas: exec.executionGasUsed,
      refund: exec.gasRefund ?? 0n,
      returnValue: exec.returnValue,
      logs: (exec.logs ?? []).map(([address, topics, data]) => ({ address: '0x' + hex(address), topics, data })),
      createdAddress: result.createdAddress?.toString(),
    };
  }

  async storage(at, slot) {
    const value = await this.evm.stateManager.getStorage(createAddressFromString(at), word(slot));
    return value.length === 0 ? 0n : toBigInt(value);
  }
}

// ---- the two compilers

// A Zerlinth build of `bench`: { bytecode, abi, slots: {field: slot} } or { refused: the reason }.
function buildZerlinth(bench, flags) {
  if (!fs.existsSync(compilerPath)) return { refused: `no compiler at ${compilerPath} (set ZERLINTHC)` };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zerlinth-gas-'));
  try {
    const run = spawnSync(compilerPath, ['build', path.join(here, bench.zerlinth), '-o', dir, ...flags], {
      encoding: 'utf8',
      timeout: 60_000,
    });
    if (run.error) return { refused: `${compilerPath}: ${run.error.message}` };
    if (run.status !== 0) {
      const first = `${run.stdout}${run.stderr}`.split('\n').find((l) => /^error/.test(l)) ?? `exit status ${run.status}`;
      return { refused: `zerlinthc refuses it: ${first.length > 150 ? first.slice(0, 150) + '…' : first}` };
    }
    const bin = fs.readdirSync(dir).find((f) => f.endsWith('.bin') && !f.endsWith('.runtime.bin'));
    if (!bin) return { refused: `zerlinthc wrote no deployment code (${fs.readdirSync(dir).join(', ')})` };
    const read = (suffix) => fs.readFileSync(path.join(dir, bin.slice(0, -'.bin'.length) + suffix), 'utf8');
    const layout = JSON.parse(read('.layout.json'));
    const slots = {};
    for (const name of bench.fields) {
      const field = layout.find((e) => e.name === name);
      if (!field) return { refused: `the layout file has no field \`${name}\`` };
      slots[name] = BigInt(field.slot);
    }
    return { bytecode: fromHex(read('.bin')), abi: JSON.parse(read('.abi.json')), slots };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function buildSolidity(bench) {
  const file = bench.solidity;
  const input = {
    language: 'Solidity',
    sources: { [file]: { content: fs.readFileSync(path.join(here, file), 'utf8') } },
    settings: {
      ...SOLC_SETTINGS,
      outputSelection: { [file]: { [bench.contract]: ['abi', 'evm.bytecode.object', 'storageLayout'] } },
    },
  };
  const output = JSON.parse(solc.compile(JSON.stringify(input)));
  const errors = (output.errors ?? []).filter((e) => e.severity === 'error');
  if (errors.length > 0) throw new Error(`solc: ${errors.map((e) => e.formattedMessage).join('\n')}`);
  const contract = output.contracts[file][bench.contract];
  const slots = {};
  for (const name of bench.fields) {
    slots[name] = BigInt(contract.storageLayout.storage.find((e) => e.label === name).slot);
  }
  return { bytecode: fromHex(contract.evm.bytecode.object), abi: contract.abi, slots };
}

// ---- the measurement

// Runs `bench`'s operations on a fresh chain. Returns { figures: {key: gas}, wrong: {key: why} }.
async function measure(build, bench) {
  const chain = await Chain.create();
  const deployment = await chain.transact({ data: build.bytecode });
  if (!deployment.ok) return { failed: `the deployment reverts (${deployment.error})` };
  const at = deployment.createdAddress;
  const figures = {};
  const wrong = {};

  const session = {
    at,
    slots: build.slots,
    // Calls `name` with `values` as `types`; the operation's figure is this call's gas.
    async call(key, name, types, values) {
      const r = await chain.transact({ to: at, data: callData(build.abi, name, types, values) });
      if (!r.ok) wrong[key] = `${name} fails (${r.error}${r.returnValue.length ? ', 0x' + hex(r.returnValue) : ''})`;
      else if (r.refund !== 0n) wrong[key] = `${name} earns a refund of ${r.refund}, which this does not account for`;
      figures[key] = r.gas;
      return r;
    },
    // Each slot of `expected` (a Map) holds its value.
    async stored(key, expected) {
      if (wrong[key]) return;
      for (const [slot, value] of expected) {
        const got = await chain.storage(at, slot);
        if (got !== value) {
          wrong[key] = `slot 0x${slot.toString(16)} holds 0x${got.toString(16)}, not 0x${value.toString(16)}`;
          return;
        }
      }
    },
    // The call returned exactly the ABI encoding of `values` as `types`.
    returned(key, result, types, values) {
      if (wrong[key]) return;
      const expected = encode(types, values);
      if (hex(result.returnValue) !== hex(expected)) {
        wrong[key] = `it returns 0x${hex(result.returnValue).slice(0, 200)}…, not 0x${hex(expected).slice(0, 200)}…`;
      }
    },
    fail(key, why) {
      if (!wrong[key]) wrong[key] = why;
    },
  };
  await bench.run(session);
  return { figures, wrong };
}

// ---- the programs and their operations

// Two different 100-byte UTF-8 texts (the second overwrites the first).
function utf8Text(seed, pad) {
  let s = seed;
  while (Buffer.byteLength(s) < TEXT_BYTES) s += pad;
  if (Buffer.byteLength(s) !== TEXT_BYTES) throw new Error(`the text is ${Buffer.byteLength(s)} bytes, not ${TEXT_BYTES}`);
  return utf8(s);
}
const FIRST = utf8Text('Grüße aus Zerlinth: a label of exactly one hundred bytes, written whole. ', '.');
const SECOND = utf8Text('A second label, as long as the first — stored over it, slot for slot. ', '!');

const TEXTS = {
  title: `Execution gas of a ${TEXT_BYTES}-byte text`,
  zerlinth: 'text_gas.zl',
  solidity: 'TextGas.sol',
  contract: 'TextGas',
  fields: ['label'],
  operations: [
    { key: 'store', label: `store a ${TEXT_BYTES}-byte text into an empty field` },
    { key: 'overwrite', label: `store a ${TEXT_BYTES}-byte text over another one` },
    { key: 'read', label: 'read it back through a view' },
    { key: 'emit', label: 'emit an event carrying it (not indexed)' },
  ],
  async run(s) {
    const slot = s.slots.label;
    await s.call('store', 'set_label', ['string'], [FIRST]);
    await s.stored('store', textSlots(slot, FIRST));

    await s.call('overwrite', 'set_label', ['string'], [SECOND]);
    await s.stored('overwrite', textSlots(slot, SECOND));

    const read = await s.call('read', 'get_label', [], []);
    s.returned('read', read, ['string'], [SECOND]);

    const emitted = await s.call('emit', 'announce', ['string'], [FIRST]);
    const topic = hex(keccak(utf8('Labelled(string)')));
    const logs = emitted.logs;
    if (logs.length !== 1) s.fail('emit', `announce logs ${logs.length} events, not 1`);
    else if (logs[0].address !== s.at.toLowerCase()) s.fail('emit', `the event is logged by ${logs[0].address}`);
    else if (logs[0].topics.length !== 1 || hex(logs[0].topics[0]) !== topic) s.fail('emit', 'the event has the wrong topics');
    else if (hex(logs[0].data) !== hex(encode(['string'], [FIRST]))) {
      s.fail('emit', `the event's data is 0x${hex(logs[0].data).slice(0, 136)}…, not the ABI string of the text`);
    }
  },
};

const ORDER = ['address', 'uint256', 'uint256'];
const LISTING = ['address', 'uint256', 'string'];
const NOTE = utf8('a short note');
const CALLER = BigInt(DEPLOYER);

const STRUCTS = {
  title: 'Execution gas of three-member structs',
  zerlinth: 'struct_gas.zl',
  solidity: 'StructGas.sol',
  contract: 'StructGas',
  fields: ['orders', 'listings', 'profiles'],
  operations: [
    { key: 'append-first', label: 'append {address, amount, amount} to an empty list' },
    { key: 'append-next', label: 'append another one (list of one)' },
    { key: 'append-text', label: `append {address, amount, ${NOTE.length}-byte text}` },
    { key: 'read-member', label: 'read one member (`orders[i].price`) through a view' },
    { key: 'update-member', label: 'update one member (`orders[i].price = v`)' },
    { key: 'read-whole', label: 'read a whole {address, amount, amount} through a view' },
    { key: 'read-whole-text', label: 'read a whole {address, amount, text} through a view' },
    { key: 'map-write', label: 'write a member of a map entry (`profiles[caller].age = v`)' },
    { key: 'map-read', label: 'read it back (`profiles[a].age`) through a view' },
  ],
  async run(s) {
    const orders = s.slots.orders;
    const first = elementSlot(orders, 0, 3);
    const second = elementSlot(orders, 1, 3);

    await s.call('append-first', 'place', ['uint256', 'uint256'], [100n, 7n]);
    await s.stored('append-first', new Map([[orders, 1n], [first, CALLER], [first + 1n, 100n], [first + 2n, 7n]]));

    await s.call('append-next', 'place', ['uint256', 'uint256'], [200n, 9n]);
    await s.stored('append-next', new Map([[orders, 2n], [second, CALLER], [second + 1n, 200n], [second + 2n, 9n]]));

    const listing = elementSlot(s.slots.listings, 0, 3);
    await s.call('append-text', 'list', ['uint256', 'string'], [300n, NOTE]);
    await s.stored('append-text', new Map([
      [s.slots.listings, 1n], [listing, CALLER], [listing + 1n, 300n], ...textSlots(listing + 2n, NOTE),
    ]));

    const price = await s.call('read-member', 'price_of', ['uint256'], [1n]);
    s.returned('read-member', price, ['uint256'], [200n]);

    await s.call('update-member', 'reprice', ['uint256', 'uint256'], [1n, 250n]);
    await s.stored('update-member', new Map([[orders, 2n], [second, CALLER], [second + 1n, 250n], [second + 2n, 9n]]));

    const whole = await s.call('read-whole', 'order', ['uint256'], [1n]);
    s.returned('read-whole', whole, [ORDER], [[CALLER, 250n, 9n]]);

    const wholeText = await s.call('read-whole-text', 'listing', ['uint256'], [0n]);
    s.returned('read-whole-text', wholeText, [LISTING], [[CALLER, 300n, NOTE]]);

    const entry = entrySlot(s.slots.profiles, CALLER);
    await s.call('map-write', 'set_age', ['uint256'], [41n]);
    await s.stored('map-write', new Map([[entry, 0n], [entry + 1n, 41n], [entry + 2n, 0n]]));

    const age = await s.call('map-read', 'age_of', ['address'], [CALLER]);
    s.returned('map-read', age, ['uint256'], [41n]);
  },
};

const BENCHMARKS = [TEXTS, STRUCTS];

// ---- the report

function cell(result, key) {
  if (result.refused) return 'refused';
  if (result.failed) return 'fails';
  if (result.wrong[key]) return 'wrong';
  return result.figures[key].toLocaleString('en-US');
}

function ratio(z, s, key) {
  if (z.refused || z.failed || z.wrong[key] || s.wrong[key]) return '—';
  return (Number(z.figures[key]) / Number(s.figures[key])).toFixed(3);
}

function table(bench, title, z, s) {
  const rows = [['Operation', `Zerlinth gas (${title})`, 'Solidity gas', 'Ratio']];
  for (const op of bench.operations) rows.push([op.label, cell(z, op.key), cell(s, op.key), ratio(z, s, op.key)]);
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  const line = (r) => '| ' + r.map((v, c) => (c === 0 ? v.padEnd(widths[c]) : v.padStart(widths[c]))).join(' | ') + ' |';
  const rule = '|' + widths.map((w, c) => (c === 0 ? '-'.repeat(w + 2) : '-'.repeat(w + 1) + ':')).join('|') + '|';
  return [line(rows[0]), rule, ...rows.slice(1).map(line)].join('\n');
}

function reasons(bench, label, result) {
  if (result.refused) return [`${label}: ${result.refused}`];
  if (result.failed) return [`${label}: ${result.failed}`];
  return bench.operations.filter((op) => result.wrong[op.key]).map((op) => `${label}, ${op.label}: ${result.wrong[op.key]}`);
}

async function main() {
  console.log('Execution gas: executionGasUsed of one call as a fresh transaction');
  console.log(`(${HARDFORK}, @ethereumjs/evm; without the 21000 intrinsic gas and the call data's gas; no refunds).`);
  console.log(`Solidity: solc ${solc.version()}, optimizer on, 200 runs, EVM ${SOLC_SETTINGS.evmVersion}. Zerlinth: ${compilerPath}.`);
  let missing = false;
  for (const bench of BENCHMARKS) {
    const solidity = await measure(buildSolidity(bench), bench);
    if (solidity.failed || Object.keys(solidity.wrong).length > 0) {
      throw new Error(`the Solidity reference does not do what it says:\n${reasons(bench, 'Solidity', solidity).join('\n')}`);
    }
    console.log(`\n## ${bench.title} (${bench.zerlinth} against ${bench.solidity})`);
    for (const b of BUILDS) {
      const built = buildZerlinth(bench, b.flags);
      const zerlinth = built.refused ? built : await measure(built, bench);
      console.log(`\n${table(bench, b.label, zerlinth, solidity)}`);
      const why = reasons(bench, `Zerlinth ${b.label}`, zerlinth);
      for (const w of why) console.log(`  ${w}`);
      if (why.length > 0) missing = true;
    }
  }
  console.log('\nGoal: Zerlinth within 10 % of Solidity (ratio ≤ 1.10).');
  if (missing) process.exitCode = 1;
}

main().catch((e) => {
  console.error(e.message);
  process.exitCode = 2;
});
