// Runs `zerlinthc build` on a program and reads back the five files it writes.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const compilerPath = process.env.ZERLINTHC ?? path.resolve(here, '../../../build/bin/zerlinthc');
export const fixturesDir = path.resolve(here, '../fixtures');
export const examplesDir = path.resolve(here, '../../../examples');

// The two builds every execution test runs: optimized and with every optimizer pass off.
export const BUILDS = [
  { label: 'optimized', flags: [] },
  { label: '-O0', flags: ['-O0'] },
];

// Builds `file` (a path, or { source } for a program held in the test) with extra `flags`.
// Returns { status, stdout, stderr, files } where `files` lists what was written, and, on
// success, the construct's name and its parsed artifacts.
export function build(file, flags = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zerlinth-build-'));
  try {
    const input = typeof file === 'string' ? file : '-';
    const run = spawnSync(compilerPath, ['build', input, '-o', dir, ...flags], {
      input: typeof file === 'string' ? undefined : file.source,
      encoding: 'utf8',
      timeout: 60_000,
    });
    if (run.error) throw run.error;
    const out = { status: run.status, stdout: run.stdout, stderr: run.stderr, files: fs.readdirSync(dir).sort() };
    const bin = out.files.find((f) => f.endsWith('.bin') && !f.endsWith('.runtime.bin'));
    if (run.status === 0 && bin) {
      const name = bin.slice(0, -'.bin'.length);
      const read = (suffix) => fs.readFileSync(path.join(dir, name + suffix), 'utf8');
      Object.assign(out, {
        name,
        bytecode: read('.bin'),
        runtime: read('.runtime.bin'),
        abiText: read('.abi.json'),
        abi: JSON.parse(read('.abi.json')),
        layout: JSON.parse(read('.layout.json')),
        meta: JSON.parse(read('.meta.json')),
      });
    }
    return out;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Builds and insists on success, with the compiler's output in the failure message.
export function buildOk(file, flags = []) {
  const out = build(file, flags);
  if (out.status !== 0) throw new Error(`zerlinthc build ${flags.join(' ')} failed (${out.status}):\n${out.stdout}${out.stderr}`);
  return out;
}

// The error codes of `check`-style output, in order ("error[E505]" → "E505").
export function errorCodes(stdout) {
  return [...stdout.matchAll(/^error\[(E\d+)\]/gm)].map((m) => m[1]);
}

export function fixture(name) {
  return path.join(fixturesDir, name);
}

// Whether the compiler can build anything yet (the back end may still be missing).
export function backEndPresent() {
  const out = build({ source: 'module Probe {\n  view one() returns amount { 1 }\n}\n' });
  return out.status === 0;
}

// The slot of a field by name from the layout file (a number).
export function slotOf(layout, name) {
  const entry = layout.find((e) => e.name === name);
  if (!entry) throw new Error(`no field ${name} in the layout`);
  return BigInt(entry.slot);
}
