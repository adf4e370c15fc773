// The execution gas of three text operations, in a contract built by zerlinthc and in the same
// contract built by solc: storing a 100-byte text into a field, reading it back through a view,
// and emitting it as the one non-indexed argument of an event.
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
// A figure is printed only when the call did what the program says (the field's slots, the
// view's return data and the event's data are checked against encodings computed here); a
// build that is refused or that gets a result wrong shows why instead. The exit status is 1
// when some figure is missing, never because of the ratio: this reports, it does not judge.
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

// Two different 100-byte UTF-8 texts (the second overwrites the first).
const FIRST = utf8Text('Grüße aus Zerlinth: a label of exactly one hundred bytes, written whole. ', '.');
const SECOND = utf8Text('A second label, as long as the first — stored over it, slot for slot. ', '!');

const BUILDS = [
  { label: 'optimized', flags: [] },
  { label: '-O0', flags: ['-O0'] },
];

const OPERATIONS = [
  { key: 'store', label: `store a ${TEXT_BYTES}-byte text into an empty field` },
  { key: 'overwrite', label: `store a ${TEXT_BYTES}-byte text over another one` },
  { key: 'read', label: 'read it back through a view' },
  { key: 'emit', label: 'emit an event carrying it (not indexed)' },
];

// ---- bytes, hashing and the ABI (one string at a time is all this needs)

function utf8Text(seed, pad) {
  let s = seed;
  while (Buffer.byteLength(s) < TEXT_BYTES) s += pad;
  if (Buffer.byteLength(s) !== TEXT_BYTES) throw new Error(`the text is ${Buffer.byteLength(s)} bytes, not ${TEXT_BYTES}`);
  return new Uint8Array(Buffer.from(s, 'utf8'));
}

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const fromHex = (text) => new Uint8Array(Buffer.from(text.replace(/^0x/, '').trim(), 'hex'));
const keccak = (bytes) => keccak_256(bytes);
const concat = (...parts) => new Uint8Array(Buffer.concat(parts.map((p) => Buffer.from(p))));

function word(n) {
  return fromHex(BigInt(n).toString(16).padStart(64, '0'));
}

function padded(bytes) {
  const out = new Uint8Array(Math.ceil(bytes.length / 32) * 32);
  out.set(bytes);
  return out;
}

// The ABI encoding of a tuple holding one `string`: its offset, its length, its padded bytes.
function encodeString(bytes) {
  return concat(word(32), word(bytes.length), padded(bytes));
}

function selector(signature) {
  return keccak(new TextEncoder().encode(signature)).slice(0, 4);
}

// The slots a text field at `slot` holds after storing `bytes`, in the Solidity layout of a
// string: short texts in the slot itself, long ones as 2·n+1 there and the bytes from keccak(slot).
function expectedSlots(slot, bytes) {
  const slots = new Map();
  if (bytes.length <= 31) {
    const w = new Uint8Array(32);
    w.set(bytes);
    w[31] = 2 * bytes.length;
    slots.set(slot, BigInt('0x' + hex(w)));
    return slots;
  }
  slots.set(slot, BigInt(2 * bytes.length + 1));
  const base = BigInt('0x' + hex(keccak(word(slot))));
  const data = padded(bytes);
  for (let i = 0; i < data.length / 32; i++) {
    slots.set((base + BigInt(i)) % (1n << 256n), BigInt('0x' + hex(data.slice(32 * i, 32 * i + 32))));
  }
  return slots;
}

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
    return value.length === 0 ? 0n : BigInt('0x' + hex(value));
  }
}

// ---- the two compilers

// A Zerlinth build: { bytecode, abi, slot } or { refused: the reason }.
function buildZerlinth(flags) {
  if (!fs.existsSync(compilerPath)) return { refused: `no compiler at ${compilerPath} (set ZERLINTHC)` };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zerlinth-gas-'));
  try {
    const run = spawnSync(compilerPath, ['build', path.join(here, 'text_gas.zl'), '-o', dir, ...flags], {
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
    const field = layout.find((e) => e.name === 'label');
    if (!field) return { refused: 'the layout file has no field `label`' };
    return { bytecode: fromHex(read('.bin')), abi: JSON.parse(read('.abi.json')), slot: BigInt(field.slot) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function buildSolidity() {
  const input = {
    language: 'Solidity',
    sources: { 'TextGas.sol': { content: fs.readFileSync(path.join(here, 'TextGas.sol'), 'utf8') } },
    settings: {
      ...SOLC_SETTINGS,
      outputSelection: { 'TextGas.sol': { TextGas: ['abi', 'evm.bytecode.object', 'storageLayout'] } },
    },
  };
  const output = JSON.parse(solc.compile(JSON.stringify(input)));
  const errors = (output.errors ?? []).filter((e) => e.severity === 'error');
  if (errors.length > 0) throw new Error(`solc: ${errors.map((e) => e.formattedMessage).join('\n')}`);
  const contract = output.contracts['TextGas.sol'].TextGas;
  const field = contract.storageLayout.storage.find((e) => e.label === 'label');
  return { bytecode: fromHex(contract.evm.bytecode.object), abi: contract.abi, slot: BigInt(field.slot) };
}

// ---- the measurement

function callData(abi, name, args) {
  const fn = abi.find((e) => e.type === 'function' && e.name === name);
  if (!fn) throw new Error(`the ABI has no function ${name}`);
  const types = fn.inputs.map((i) => i.type);
  const expected = args.map(() => 'string');
  if (types.join() !== expected.join()) throw new Error(`${name} takes (${types.join(', ')}), not (${expected.join(', ')})`);
  return concat(selector(`${name}(${types.join(',')})`), ...args.map(encodeString));
}

// Runs the four operations on a fresh chain. Returns { figures: {key: gas}, wrong: {key: why} }.
async function measure(build) {
  const chain = await Chain.create();
  const deployment = await chain.transact({ data: build.bytecode });
  if (!deployment.ok) return { failed: `the deployment reverts (${deployment.error})` };
  const at = deployment.createdAddress;
  const figures = {};
  const wrong = {};

  const call = async (key, name, args) => {
    const r = await chain.transact({ to: at, data: callData(build.abi, name, args) });
    if (!r.ok) wrong[key] = `${name} fails (${r.error}${r.returnValue.length ? ', 0x' + hex(r.returnValue) : ''})`;
    else if (r.refund !== 0n) wrong[key] = `${name} earns a refund of ${r.refund}, which this does not account for`;
    return r;
  };
  const checkStored = async (key, bytes) => {
    if (wrong[key]) return;
    for (const [slot, value] of expectedSlots(build.slot, bytes)) {
      const got = await chain.storage(at, slot);
      if (got !== value) {
        wrong[key] = `slot 0x${slot.toString(16)} holds 0x${got.toString(16)}, not 0x${value.toString(16)}`;
        return;
      }
    }
  };

  const store = await call('store', 'set_label', [FIRST]);
  await checkStored('store', FIRST);
  figures.store = store.gas;

  const overwrite = await call('overwrite', 'set_label', [SECOND]);
  await checkStored('overwrite', SECOND);
  figures.overwrite = overwrite.gas;

  const read = await call('read', 'get_label', []);
  if (!wrong.read && hex(read.returnValue) !== hex(encodeString(SECOND))) {
    wrong.read = `get_label returns 0x${hex(read.returnValue).slice(0, 136)}…, not the ABI string of what was stored`;
  }
  figures.read = read.gas;

  const emitted = await call('emit', 'announce', [FIRST]);
  if (!wrong.emit) {
    const topic = hex(keccak(new TextEncoder().encode('Labelled(string)')));
    const logs = emitted.logs;
    if (logs.length !== 1) wrong.emit = `announce logs ${logs.length} events, not 1`;
    else if (logs[0].address !== at.toLowerCase()) wrong.emit = `the event is logged by ${logs[0].address}`;
    else if (logs[0].topics.length !== 1 || hex(logs[0].topics[0]) !== topic) wrong.emit = 'the event has the wrong topics';
    else if (hex(logs[0].data) !== hex(encodeString(FIRST))) {
      wrong.emit = `the event's data is 0x${hex(logs[0].data).slice(0, 136)}…, not the ABI string of the text`;
    }
  }
  figures.emit = emitted.gas;
  return { figures, wrong };
}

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

function table(title, z, s) {
  const rows = [['Operation', `Zerlinth gas (${title})`, 'Solidity gas', 'Ratio']];
  for (const op of OPERATIONS) rows.push([op.label, cell(z, op.key), cell(s, op.key), ratio(z, s, op.key)]);
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  const line = (r) => '| ' + r.map((v, c) => (c === 0 ? v.padEnd(widths[c]) : v.padStart(widths[c]))).join(' | ') + ' |';
  const rule = '|' + widths.map((w, c) => (c === 0 ? '-'.repeat(w + 2) : '-'.repeat(w + 1) + ':')).join('|') + '|';
  return [line(rows[0]), rule, ...rows.slice(1).map(line)].join('\n');
}

function reasons(label, result) {
  if (result.refused) return [`${label}: ${result.refused}`];
  if (result.failed) return [`${label}: ${result.failed}`];
  return OPERATIONS.filter((op) => result.wrong[op.key]).map((op) => `${label}, ${op.label}: ${result.wrong[op.key]}`);
}

async function main() {
  const solidity = await measure(buildSolidity());
  if (solidity.failed || Object.keys(solidity.wrong).length > 0) {
    throw new Error(`the Solidity reference does not do what it says:\n${reasons('Solidity', solidity).join('\n')}`);
  }
  console.log(`Execution gas of a ${TEXT_BYTES}-byte text: executionGasUsed of one call as a fresh transaction`);
  console.log(`(${HARDFORK}, @ethereumjs/evm; without the 21000 intrinsic gas and the call data's gas; no refunds).`);
  console.log(`Solidity: solc ${solc.version()}, optimizer on, 200 runs, EVM ${SOLC_SETTINGS.evmVersion}. Zerlinth: ${compilerPath}.`);
  let missing = false;
  for (const b of BUILDS) {
    const built = buildZerlinth(b.flags);
    const zerlinth = built.refused ? built : await measure(built);
    console.log(`\n${table(b.label, zerlinth, solidity)}`);
    const why = reasons(`Zerlinth ${b.label}`, zerlinth);
    for (const w of why) console.log(`  ${w}`);
    if (why.length > 0) missing = true;
  }
  console.log('\nGoal: Zerlinth within 10 % of Solidity (ratio ≤ 1.10).');
  if (missing) process.exitCode = 1;
}

main().catch((e) => {
  console.error(e.message);
  process.exitCode = 2;
});
