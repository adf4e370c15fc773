// The differential campaign: random programs checked against the reference interpreter.
//
//   node diff/run.mjs --seed 1 --count 400 [--jobs 2]     a fixed batch (deterministic)
//   node diff/run.mjs --seconds 600 [--jobs 2]            a timed campaign from a random seed
//
// --reduce N reduces the first N mismatches of each worker (3; 0 for none), --stop-at-first
// ends a worker at its first finding, --without FORM leaves a family of forms out of the
// generated programs (see `Generator.allows`), --texts adds texts to them and --structs
// structs, lists and maps of them (both off by default: without them, every seed gives the
// programs it always gave); --encrypted adds encrypted fields and actions that branch on
// them with `encrypted_when`; --choices adds choices and `match`, --view-calls views that
// actions and later views call (all off by default too).
//
// Program i of a campaign is generated from (seed, i) alone, so a batch finds the same
// programs however many workers share it. Each mismatch is printed with its program, calls
// and the three outcomes, then reduced and printed again. The last line is
// "N programs, C calls, M mismatches"; the exit status is non-zero when a generated program
// mismatched, was refused by the compiler or used a form the interpreter does not model.
import { fork } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { callsFor, generateProgram, Random } from './generate.mjs';
import { check, reduce, report } from './execute.mjs';

function options(argv) {
  const out = { seed: null, count: null, seconds: null, jobs: 1, reduce: 3, worker: null, first: false, without: [], texts: false, structs: false, choices: false, viewCalls: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === '--seed') out.seed = BigInt(next());
    else if (a === '--count') out.count = Number(next());
    else if (a === '--seconds') out.seconds = Number(next());
    else if (a === '--jobs') out.jobs = Math.max(1, Number(next()));
    else if (a === '--reduce') out.reduce = Number(next());
    else if (a === '--without') out.without.push(next());
    else if (a === '--stop-at-first') out.first = true;
    else if (a === '--texts') out.texts = true;
    else if (a === '--structs') out.structs = true;
    else if (a === '--encrypted') out.encrypted = true;
    else if (a === '--choices') out.choices = true;
    else if (a === '--view-calls') out.viewCalls = true;
    else if (a === '--tries') out.tries = true;
    else if (a === '--worker') out.worker = Number(next());
    else throw new Error(`unknown option ${a}`);
  }
  if (out.count === null && out.seconds === null) out.count = 100;
  return out;
}

export function programSeed(seed, index) {
  return BigInt.asUintN(64, seed * 0x9e3779b97f4a7c15n + BigInt(index) * 0xbf58476d1ce4e5b9n + 1n);
}

// Runs the programs index ≡ worker (mod jobs); reports each finding to `emit`.
async function work(o, worker, emit) {
  const deadline = o.seconds === null ? Infinity : Date.now() + o.seconds * 1000;
  const totals = { programs: 0, calls: 0, mismatches: 0, refused: 0, unsupported: 0 };
  for (let i = worker; o.count === null || i < o.count; i += o.jobs) {
    if (Date.now() >= deadline) break;
    const seed = programSeed(o.seed, i);
    const program = generateProgram(seed, {
      without: o.without,
      texts: o.texts,
      structs: o.structs,
      encrypted: o.encrypted,
      choices: o.choices,
      viewCalls: o.viewCalls,
      tries: o.tries,
    });
    const calls = callsFor(program, seed, 8 + new Random(seed).int(12));
    const r = await check(program, calls);
    totals.programs++;
    totals.calls += calls.length;
    if (r.kind === 'ok') continue;
    const header = `=== program ${i} (seed ${o.seed}): ${r.kind}`;
    if (r.kind === 'mismatch') {
      totals.mismatches++;
      let text = `${header}\n${report(r, calls)}`;
      if (totals.mismatches <= o.reduce) {
        const small = await reduce(program, calls);
        text += `\n=== program ${i} reduced (${small.spent} checks)\n${report(small.result, small.calls)}`;
      }
      emit({ text, index: i });
    } else {
      totals[r.kind]++;
      emit({ text: `${header}\n--- program\n${r.source.trimEnd()}\n--- message\n${r.message.trimEnd()}`, index: i });
    }
    if (o.first) break;
  }
  return totals;
}

async function main() {
  const o = options(process.argv.slice(2));
  if (o.seed === null) o.seed = BigInt(Math.floor(Math.random() * 2 ** 48));
  if (o.worker !== null) {
    const totals = await work(o, o.worker, (finding) => process.send({ finding }));
    process.send({ totals });
    return;
  }
  const started = Date.now();
  console.log(`seed ${o.seed}, ${o.count !== null ? `${o.count} programs` : `${o.seconds} s`}, ${o.jobs} worker${o.jobs > 1 ? 's' : ''}`);
  const sum = { programs: 0, calls: 0, mismatches: 0, refused: 0, unsupported: 0 };
  const add = (t) => {
    for (const k of Object.keys(sum)) sum[k] += t[k];
  };
  const show = (finding) => console.log(finding.text);
  if (o.jobs === 1) {
    add(await work(o, 0, show));
  } else {
    const self = fileURLToPath(import.meta.url);
    const passOn = process.argv.slice(2).filter((a, i, all) => a !== '--seed' && all[i - 1] !== '--seed');
    await Promise.all(Array.from({ length: o.jobs }, (_, k) => new Promise((resolve, reject) => {
      const child = fork(self, [...passOn, '--seed', String(o.seed), '--worker', String(k)]);
      child.on('message', (m) => {
        if (m.finding) show(m.finding);
        if (m.totals) add(m.totals);
      });
      child.on('error', reject);
      child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`worker ${k} exited with ${code}`))));
    })));
  }
  const seconds = ((Date.now() - started) / 1000).toFixed(0);
  if (sum.refused) console.log(`${sum.refused} generated programs refused by the compiler or the front end`);
  if (sum.unsupported) console.log(`${sum.unsupported} generated programs use a form the interpreter does not model`);
  console.log(`(${seconds} s)`);
  console.log(`${sum.programs} programs, ${sum.calls} calls, ${sum.mismatches} mismatches`);
  process.exitCode = sum.mismatches || sum.refused || sum.unsupported ? 1 : 0;
}

await main();
