// One differential check: a program and its calls run on the reference interpreter and, built
// optimized and with -O0, on the in-memory EVM; the three outcomes of the deployment and of
// every call are compared (status, return data, revert data, logs and the storage slots the
// interpreter touched). A program with a mismatch can be reduced by dropping calls,
// functions, declarations and statements while the mismatch stays.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { AbiCoder } from 'ethers';
import { canonical, concat, encodeArgs, fromHex, hex, selector, toBytes } from '../evm/abi.mjs';
import { Chain, DEPLOYER } from '../evm/chain.mjs';
import { BUILDS, build } from '../evm/compiler.mjs';
import { START_TIME, render } from './generate.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const interpreterPath = process.env.ZERLINTH_INTERP ?? path.resolve(here, '../../../build/bin/zerlinth-interp');

const word = (v) => '0x' + BigInt(v).toString(16).padStart(64, '0');

// A call argument as the interpreter takes it: a number is a word; a text (a JS string, sent
// as its UTF-8 bytes) or byte string (a Uint8Array) is {"bytes": "0x" + its bytes in hex}.
const isBytes = (v) => typeof v === 'string' || v instanceof Uint8Array;
// A struct or list (an array) is the array of its members or elements.
const argument = (v) => (Array.isArray(v) ? v.map(argument) : isBytes(v) ? { bytes: '0x' + hex(toBytes(v)) } : word(v));

// The call data of a call: our own encoder for words and byte strings, ethers' for tuples and
// arrays.
const coder = AbiCoder.defaultAbiCoder();
function toEthers(type, v) {
  if (type.endsWith('[]')) return v.map((x) => toEthers(type.slice(0, -2), x));
  if (type.startsWith('(')) {
    const members = splitTuple(type);
    return v.map((x, k) => toEthers(members[k], x));
  }
  if (type === 'address') return '0x' + BigInt(v).toString(16).padStart(40, '0');
  if (type === 'bytes32') return word(v);
  if (type === 'bool') return v !== 0n;
  return v;
}
// The member types of "(a,b,(c,d)[])".
function splitTuple(type) {
  const out = [];
  let depth = 0;
  let start = 1;
  for (let i = 1; i < type.length - 1; i++) {
    if (type[i] === '(') depth++;
    if (type[i] === ')') depth--;
    if (type[i] === ',' && depth === 0) {
      out.push(type.slice(start, i));
      start = i + 1;
    }
  }
  out.push(type.slice(start, type.length - 1));
  return out;
}
// A `uint8` (a choice) goes as the word it is, which may be past 255 on purpose: ethers encodes
// it as the `uint256` of the same word.
export function callData(c) {
  const composite = c.types.some((t) => t.includes('(') || t.includes('['));
  const wide = c.types.map((t) => t.replace(/\buint8\b/g, 'uint256'));
  const args = composite ? fromHex(coder.encode(wide, c.args.map((v, k) => toEthers(wide[k], v)))) : encodeArgs(c.types, c.args);
  return concat(selector(canonical(c.function, c.types)), args);
}

// The interpreter's outcomes: { kind: 'ok', deploy, calls } or { kind: 'refused' |
// 'unsupported', message }.
export function interpret(source, calls) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zerlinth-diff-'));
  try {
    const program = path.join(dir, 'p.zl');
    const request = path.join(dir, 'calls.json');
    fs.writeFileSync(program, source);
    fs.writeFileSync(request, JSON.stringify({
      deployer: word(DEPLOYER),
      time: word(START_TIME),
      calls: calls.map((c) => ({ function: c.function, args: c.args.map(argument), caller: word(c.caller), time: word(c.time) })),
    }));
    // Nested loops that emit can log thousands of times: the output may run to megabytes.
    const run = spawnSync(interpreterPath, [program, request], { encoding: 'utf8', timeout: 60_000, maxBuffer: 1 << 28 });
    if (run.error) throw run.error;
    if (run.status === 0) return { kind: 'ok', ...JSON.parse(run.stdout) };
    if (run.status === 1) return { kind: 'refused', message: run.stderr };
    if (run.status === 2) return { kind: 'unsupported', message: run.stderr };
    throw new Error(`zerlinth-interp failed (${run.status}): ${run.stderr}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function outcomeOf(result, address) {
  const failed = result.ok ? 'success' : result.error === 'revert' ? 'revert' : `error: ${result.error}`;
  return {
    status: failed,
    return: result.ok ? '0x' + hex(result.returnValue) : '0x',
    revert: result.ok ? '0x' : '0x' + hex(result.returnValue),
    logs: result.logs.map((log) => ({
      ...(log.address === address ? {} : { address: log.address }),
      topics: log.topics.map(word),
      data: '0x' + hex(log.data),
    })),
  };
}

// Encrypted values on the mock chain: the interpreter takes and stores plaintexts, the
// contract ciphertext handles. An encrypted argument is sent as a new handle of its plaintext,
// and a stored word that is a handle of this chain is compared by its plaintext (handles start
// far above any value the generator stores, and none exist without encrypted values).
function withHandles(chain, c) {
  if (!c.encrypted) return c;
  return { ...c, args: c.args.map((v, k) => (c.encrypted[k] ? chain.mock.encrypt(v) : v)) };
}

function plaintextOf(chain, v) {
  return v !== 0n && chain.mock.plaintexts.has(v) ? chain.mock.decrypt(v) : v;
}

// Runs the deployment and the calls of one build on a fresh chain; storage is read at the
// slots the interpreter reports for each step.
export async function execute(artifacts, calls, reference) {
  const chain = await Chain.create();
  const deployed = await chain.run({ from: DEPLOYER, data: Uint8Array.from(Buffer.from(artifacts.bytecode, 'hex')), timestamp: START_TIME });
  const at = deployed.createdAddress;
  const read = async (slots) => {
    const out = {};
    for (const slot of Object.keys(slots)) out[slot] = at ? word(plaintextOf(chain, await chain.storage(at, BigInt(slot)))) : '<no contract>';
    return out;
  };
  const deploy = { ...outcomeOf({ ...deployed, returnValue: deployed.ok ? new Uint8Array() : deployed.returnValue }, at), storage: await read(reference.deploy.storage) };
  const outcomes = [];
  for (let i = 0; i < calls.length; i++) {
    const c = calls[i];
    if (!at) {
      outcomes.push({ status: 'no contract' });
      continue;
    }
    const data = callData(withHandles(chain, c));
    const result = await chain.run({ from: c.caller, to: at, data, timestamp: c.time });
    outcomes.push({ ...outcomeOf(result, at), storage: await read(reference.calls[i].storage) });
  }
  return { deploy, calls: outcomes };
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function normalize(o) {
  const logs = (o.logs ?? []).map((l) => ({ ...(l.address ? { address: l.address } : {}), topics: l.topics, data: l.data }));
  return { status: o.status, return: o.return, revert: o.revert, logs, storage: o.storage };
}

// The first step (-1 for the deployment) where a build differs from the reference.
function firstDifference(reference, run) {
  if (!same(normalize(reference.deploy), normalize(run.deploy))) return -1;
  for (let i = 0; i < reference.calls.length; i++) {
    if (!same(normalize(reference.calls[i]), normalize(run.calls[i]))) return i;
  }
  return null;
}

// Checks one program: { kind: 'ok' | 'mismatch' | 'refused' | 'unsupported', ... }.
export async function check(program, calls) {
  return checkSource(render(program), calls);
}

// The same for a program given as text; calls as `callsFor` makes them.
export async function checkSource(source, calls) {
  const reference = interpret(source, calls);
  if (reference.kind !== 'ok') return { kind: reference.kind, source, message: reference.message };
  const runs = [];
  for (const { label, flags } of BUILDS) {
    const artifacts = build({ source }, flags);
    if (artifacts.status !== 0 || !artifacts.bytecode) {
      return { kind: 'refused', source, message: `zerlinthc build ${flags.join(' ')}: ${artifacts.stdout}${artifacts.stderr}` };
    }
    runs.push({ label, outcome: await execute(artifacts, calls, reference) });
  }
  const steps = runs.map((r) => firstDifference(reference, r.outcome)).filter((s) => s !== null);
  if (!steps.length) return { kind: 'ok', source };
  const step = Math.min(...steps);
  const pickStep = (o) => normalize(step === -1 ? o.deploy : o.calls[step]);
  return {
    kind: 'mismatch',
    source,
    step,
    call: step === -1 ? 'deployment' : describeCall(calls[step]),
    outcomes: { interpreter: pickStep(reference), ...Object.fromEntries(runs.map((r) => [r.label, pickStep(r.outcome)])) },
  };
}

export function describeCall(c) {
  const who = c.caller.toLowerCase() === DEPLOYER.toLowerCase() ? 'deployer' : c.caller;
  const shown = (a) => {
    if (Array.isArray(a)) return `[${a.map(shown).join(', ')}]`;
    if (typeof a === 'string') return JSON.stringify(a);
    if (a instanceof Uint8Array) return '0x' + hex(a);
    return a > 1000000n ? '0x' + a.toString(16) : a.toString();
  };
  return `${c.function}(${c.args.map(shown).join(', ')}) from ${who} at time ${c.time}`;
}

// -- reduction ------------------------------------------------------------------------------

// Every statement list of the program, with the owner's name for messages.
function blocksOf(p) {
  const out = [];
  const walk = (block) => {
    out.push(block);
    for (const s of block) {
      if (s.k === 'if') {
        walk(s.then);
        for (const [, b] of s.elifs) walk(b);
        if (s.else) walk(s.else);
      } else if (s.k === 'ewhen') {
        walk(s.then);
        if (s.otherwise) walk(s.otherwise);
      } else if (s.k === 'for') {
        walk(s.body);
      } else if (s.k === 'try') {
        walk(s.body);
        walk(s.handler);
      } else if (s.k === 'match') {
        for (const arm of s.arms) walk(arm.body);
      }
    }
  };
  for (const a of p.actions) walk(a.body);
  return out;
}

// What differs from the interpreter in each build (status, return, revert, logs, storage):
// a reduction keeps it, so that it does not drift to another fault.
function signature(r) {
  const reference = r.outcomes.interpreter;
  return JSON.stringify(Object.entries(r.outcomes).filter(([label]) => label !== 'interpreter')
    .map(([label, o]) => [label, Object.keys(reference).filter((k) => !same(reference[k], o[k]))]));
}

// Drops calls, functions, declarations and statements one at a time while the mismatch
// stays; at most `budget` candidate checks.
export async function reduce(program, calls, budget = 400) {
  let best = { program: structuredClone(program), calls: [...calls] };
  let result = await check(best.program, best.calls);
  const kind = signature(result);
  let spent = 0;
  const attempt = async (candidate) => {
    if (spent++ >= budget) return false;
    const r = await check(candidate.program, candidate.calls);
    if (r.kind !== 'mismatch' || signature(r) !== kind) return false;
    best = candidate;
    result = r;
    return true;
  };
  let changed = true;
  while (changed && spent < budget) {
    changed = false;
    // Calls after the mismatching step can never matter.
    if (result.step >= 0 && best.calls.length > result.step + 1) {
      changed = (await attempt({ program: best.program, calls: best.calls.slice(0, result.step + 1) })) || changed;
    }
    for (let i = best.calls.length - 1; i >= 0; i--) {
      if (i >= best.calls.length) continue;
      changed = (await attempt({ program: best.program, calls: best.calls.filter((_, k) => k !== i) })) || changed;
    }
    for (const list of ['actions', 'views', 'fields', 'events', 'errors']) {
      for (let i = best.program[list].length - 1; i >= 0; i--) {
        if (i >= best.program[list].length) continue;
        const p = structuredClone(best.program);
        const [gone] = p[list].splice(i, 1);
        const kept = best.calls.filter((c) => c.function !== gone.name);
        if ((list === 'actions' || list === 'views') && p.actions.length + p.views.length === 0) continue;
        changed = (await attempt({ program: p, calls: kept })) || changed;
      }
    }
    for (let f = 0; f < best.program.actions.length; f++) {
      for (let g = best.program.actions[f].guards.length - 1; g >= 0; g--) {
        const p = structuredClone(best.program);
        p.actions[f].guards.splice(g, 1);
        changed = (await attempt({ program: p, calls: best.calls })) || changed;
      }
    }
    // Statements, innermost blocks last so that a whole branch goes before its contents.
    let b = 0;
    while (b < blocksOf(best.program).length && spent < budget) {
      const blockCount = blocksOf(best.program).length;
      for (let i = blocksOf(best.program)[b].length - 1; i >= 0; i--) {
        const p = structuredClone(best.program);
        const block = blocksOf(p)[b];
        if (!block || i >= block.length) break;
        const [gone] = block.splice(i, 1);
        if (await attempt({ program: p, calls: best.calls })) {
          changed = true;
          continue;
        }
        // An `if` or a loop may stand for the statements of one of its blocks.
        const inner = gone.k === 'if' ? [gone.then, ...gone.elifs.map(([, x]) => x), ...(gone.else ? [gone.else] : [])]
          : gone.k === 'match' ? gone.arms.map((arm) => arm.body)
          : gone.k === 'try' ? [gone.body, gone.handler] : [];
        for (const replacement of inner) {
          const q = structuredClone(best.program);
          const qb = blocksOf(q)[b];
          if (!qb || i >= qb.length) break;
          qb.splice(i, 1, ...structuredClone(replacement));
          if (await attempt({ program: q, calls: best.calls })) {
            changed = true;
            break;
          }
        }
      }
      b = blockCount === blocksOf(best.program).length ? b + 1 : 0;
    }
  }
  return { ...best, result, spent };
}

export function report(r, calls) {
  const lines = [];
  lines.push('--- program');
  lines.push(r.source.trimEnd());
  if (calls) {
    lines.push('--- calls');
    calls.forEach((c, i) => lines.push(`${i}: ${describeCall(c)}`));
  }
  lines.push(`--- mismatch at ${r.step === -1 ? 'the deployment' : `call ${r.step}: ${r.call}`}`);
  for (const [label, outcome] of Object.entries(r.outcomes)) lines.push(`${label.padEnd(12)} ${JSON.stringify(outcome)}`);
  return lines.join('\n');
}
