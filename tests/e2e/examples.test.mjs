// Every example builds (both ways), deploys and answers its views; an example the compiler
// refuses by intent names the codes in its opening comment, and the build reports exactly
// those errors.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { encodeWord } from './evm/abi.mjs';
import { Chain } from './evm/chain.mjs';
import { BUILDS, build, buildOk, errorCodes, examplesDir } from './evm/compiler.mjs';

const examples = fs.readdirSync(examplesDir).filter((f) => f.endsWith('.zl')).sort();

// The codes (E and three digits) that the opening comment lines of a file name.
function refusedCodes(text) {
  const opening = [];
  for (const line of text.split('\n')) {
    if (!line.startsWith('--')) break;
    opening.push(line);
  }
  return [...new Set([...opening.join('\n').matchAll(/\bE\d{3}\b/g)].map((m) => m[0]))].sort();
}

function zeroArgument(type) {
  if (type === 'string') return '';
  if (type === 'bytes') return new Uint8Array();
  if (type === 'bytes4') return 0n;
  encodeWord(type, 0n);
  return type === 'bool' ? false : 0n;
}

describe('examples', () => {
  for (const file of examples) {
    const full = path.join(examplesDir, file);
    const refused = refusedCodes(fs.readFileSync(full, 'utf8'));
    if (refused.length > 0) {
      test(`${file} is refused with exactly ${refused.join(', ')}`, () => {
        for (const { flags } of BUILDS) {
          const out = build(full, flags);
          assert.equal(out.status, 1, out.stdout + out.stderr);
          assert.deepEqual([...new Set(errorCodes(out.stdout))].sort(), refused);
          assert.deepEqual(out.files, []);
        }
      });
      continue;
    }
    test(`${file} builds, deploys and answers its views`, async () => {
      const answers = [];
      for (const { label, flags } of BUILDS) {
        const artifacts = buildOk(full, flags);
        const chain = await Chain.create();
        const contract = await chain.deploy(artifacts.bytecode, { abi: artifacts.abi });
        const seen = [];
        for (const fn of artifacts.abi.filter((e) => e.type === 'function' && e.stateMutability === 'view')) {
          const signature = `${fn.name}(${fn.inputs.map((i) => i.type).join(',')})`;
          const result = await contract.call(signature, fn.inputs.map((i) => zeroArgument(i.type)));
          // A view may refuse a zero argument, but only with an error its ABI declares (an
          // ERC-721 `ownerOf` of a token that does not exist).
          assert.ok(result.ok || result.revert?.name, `${label}: view ${fn.name} reverted without an error`);
          seen.push([signature, result.ok ? result.value : result.revert]);
        }
        assert.deepEqual(chain.mock.violations, []);
        answers.push(seen);
      }
      assert.deepEqual(answers[1], answers[0]);
    });
  }
});
