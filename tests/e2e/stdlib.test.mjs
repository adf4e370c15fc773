// The standard library's functions compute what they say. Expected values come from the
// test's own BigInt arithmetic, never from the compiler's output.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { createHash } from 'node:crypto';
import { AbiCoder, Wallet, keccak256, solidityPacked } from 'ethers';
import { executionTest } from './evm/scenario.mjs';

const MAX = (1n << 256n) - 1n;

const MATH = {
  source: `module Mathy {
  public kept: amount
  view larger(a: amount, b: amount) returns amount { max(a, b) }
  view smaller(a: amount, b: amount) returns amount { min(a, b) }
  view absolute(a: amount) returns amount { abs(a) }
  view larger_by_module(a: amount, b: amount) returns amount { Math.max(a, b) }
  view smaller_by_module(a: amount, b: amount) returns amount { Math.min(a, b) }
  view power(a: amount, n: amount) returns amount { pow(a, n) }
  view power_by_module(a: amount, n: amount) returns amount { Math.pow(a, n) }
  view root(a: amount) returns amount { sqrt(a) }
  view root_by_module(a: amount) returns amount { Math.sqrt(a) }
  -- A running cap as a user writes it: the stored value never passes the limit.
  action keep(v: amount, limit: amount) { kept = min(max(kept, v), limit) }
}
`,
};

const PAIRS = [
  [0n, 0n],
  [0n, 1n],
  [1n, 0n],
  [7n, 7n],
  [MAX, 0n],
  [5n, MAX],
  [MAX - 1n, MAX],
];

describe('min, max and abs, built in and from Math', () => {
  executionTest('over amounts at the edges', MATH, async (s) => {
    for (const [a, b] of PAIRS) {
      assert.equal(await s.view('larger', [a, b]), a > b ? a : b, `max(${a}, ${b})`);
      assert.equal(await s.view('smaller', [a, b]), a < b ? a : b, `min(${a}, ${b})`);
      assert.equal(await s.view('larger_by_module', [a, b]), a > b ? a : b, `Math.max(${a}, ${b})`);
      assert.equal(await s.view('smaller_by_module', [a, b]), a < b ? a : b, `Math.min(${a}, ${b})`);
    }
    for (const a of [0n, 1n, MAX]) assert.equal(await s.view('absolute', [a]), a, `abs(${a})`);
  });

  executionTest('nested in an action that caps a stored value', MATH, async (s) => {
    let kept = 0n;
    for (const [v, limit] of [[5n, 10n], [3n, 10n], [50n, 10n], [50n, 100n], [0n, 20n]]) {
      await s.ok('keep', [v, limit]);
      const larger = kept > v ? kept : v;
      kept = larger < limit ? larger : limit;
      assert.equal(await s.view('kept'), kept, `keep(${v}, ${limit})`);
    }
  });
});

// Rows whose result fits a word, and rows one step past it, which revert.
const POWERS = [
  [0n, 0n],
  [0n, 5n],
  [5n, 0n],
  [1n, MAX],
  [2n, 255n],
  [3n, 161n],
  [10n, 77n],
  [(1n << 128n) - 1n, 2n],
  [MAX, 1n],
  [7n, 13n],
];
const OVERFLOWS = [
  [2n, 256n],
  [3n, 162n],
  [10n, 78n],
  [1n << 128n, 2n],
  [MAX, 2n],
  [2n, MAX],
];

describe('pow', () => {
  executionTest('by squaring, checked', MATH, async (s) => {
    for (const [a, n] of POWERS) {
      assert.equal(await s.view('power', [a, n]), a ** n, `pow(${a}, ${n})`);
      assert.equal(await s.view('power_by_module', [a, n]), a ** n, `Math.pow(${a}, ${n})`);
    }
    for (const [a, n] of OVERFLOWS) {
      assert.ok(a ** (n > 1000n ? 1000n : n) > MAX, `the test's own row pow(${a}, ${n}) overflows`);
      await assert.rejects(s.view('power', [a, n]), `pow(${a}, ${n}) reverts`);
    }
  });
});

// The floor of the square root by the test's own bisection.
function isqrt(n) {
  let lo = 0n;
  let hi = 1n << 128n;
  while (lo < hi) {
    const mid = (lo + hi + 1n) >> 1n;
    if (mid * mid <= n) lo = mid;
    else hi = mid - 1n;
  }
  return lo;
}

describe('sqrt', () => {
  executionTest('rounds down, exact for every word', MATH, async (s) => {
    const squares = [0n, 1n, 4n, 1n << 254n, ((1n << 128n) - 1n) ** 2n];
    const rows = [2n, 3n, 5n, 15n, 16n, 17n, 99n, MAX, MAX - 1n, (1n << 255n) + 12345n, 10n ** 76n];
    for (const n of [...squares, ...squares.map((q) => q + 1n), ...squares.filter((q) => q > 0n).map((q) => q - 1n), ...rows]) {
      if (n > MAX) continue;
      assert.equal(await s.view('root', [n]), isqrt(n), `sqrt(${n})`);
    }
    assert.equal(await s.view('root_by_module', [MAX]), (1n << 128n) - 1n);
  });
});

const ENCODING = {
  source: `module Enc {
  view encoded(a: amount, who: address, t: text, flag: bool) returns bytes { encode(a, who, t, flag) }
  view encoded_by_module(h: hash, b: bytes) returns bytes { Encoding.encode(h, b) }
  view packed(a: amount, who: address, flag: bool, t: text) returns bytes { Encoding.abi_pack(a, who, flag, t) }
  view hashed_pack(who: address, n: amount) returns hash { keccak(Encoding.abi_pack(who, n)) }
}
`,
};

describe('encode and abi_pack', () => {
  executionTest('give the ABI encoding and the packed encoding of their operands', ENCODING, async (s) => {
    const coder = AbiCoder.defaultAbiCoder();
    const who = '0x00000000000000000000000000000000000000a1';
    for (const t of ['', 'x', 'é'.repeat(20), 'y'.repeat(70)]) {
      for (const [a, flag] of [[0n, false], [MAX, true]]) {
        assert.equal(await s.view('encoded', [a, who, t, flag]),
          coder.encode(['uint256', 'address', 'string', 'bool'], [a, who, t, flag]), `encode(${a}, ${t.length})`);
        assert.equal(await s.view('packed', [a, who, flag, t]),
          solidityPacked(['uint256', 'address', 'bool', 'string'], [a, who, flag, t]), `abi_pack(${a}, ${t.length})`);
      }
    }
    const raw = Uint8Array.from({ length: 33 }, (_, k) => k);
    assert.equal(await s.view('encoded_by_module', [5n, raw]), coder.encode(['bytes32', 'bytes'], ['0x' + '5'.padStart(64, '0'), raw]));
    // The usual key of a pair: the hash of the packed address and amount (52 bytes).
    assert.equal(await s.view('hashed_pack', [who, 7n]), BigInt(keccak256(solidityPacked(['address', 'uint256'], [who, 7n]))));
  });
});

const CRYPTO = {
  source: `module Sig {
  view digest(b: bytes) returns hash { Crypto.sha256(b) }
  view signed_by(h: hash, signature: bytes, signer: address) returns bool { Crypto.verify_ecdsa(h, signature, signer) }
}
`,
};

// secp256k1's order; an s above half of it is the malleable twin of a valid signature.
const ORDER = 0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141n;

describe('Crypto.sha256 and Crypto.verify_ecdsa', () => {
  executionTest('hash with the SHA-256 precompile and recover signers', CRYPTO, async (s) => {
    for (const length of [0, 1, 55, 56, 64, 200]) {
      const data = Uint8Array.from({ length }, (_, k) => (k * 7 + 3) & 0xff);
      const expected = BigInt('0x' + createHash('sha256').update(data).digest('hex'));
      assert.equal(await s.view('digest', [data]), expected, `sha256 of ${length} bytes`);
    }
    const wallet = new Wallet('0x' + '11'.repeat(32));
    const other = new Wallet('0x' + '22'.repeat(32));
    const hash = keccak256(Buffer.from('withdraw 5'));
    const sig = wallet.signingKey.sign(hash);
    const bytes = (hex) => Uint8Array.from(Buffer.from(hex.slice(2), 'hex'));
    const full = bytes(sig.serialized);
    const view = (signature, signer, h = hash) => s.view('signed_by', [BigInt(h), signature, signer]);
    assert.equal(await view(full, wallet.address), true);
    assert.equal(await view(full, other.address), false, 'another signer');
    assert.equal(await view(full, wallet.address, keccak256(Buffer.from('withdraw 6'))), false, 'another message');
    // v as 0/1 is accepted like 27/28.
    const lowV = Uint8Array.from(full);
    lowV[64] -= 27;
    assert.equal(await view(lowV, wallet.address), true);
    // The malleable twin (n - s, the other v) recovers the same key but is refused.
    const twinS = '0x' + (ORDER - BigInt(sig.s)).toString(16).padStart(64, '0');
    const twinBytes = Uint8Array.from([...bytes(sig.r), ...bytes(twinS), sig.v === 27 ? 28 : 27]);
    assert.equal(await view(twinBytes, wallet.address), false, 'high s');
    for (const bad of [full.slice(0, 64), Uint8Array.from([...full, 0]), new Uint8Array(65)]) {
      assert.equal(await view(bad, wallet.address), false, `malformed signature of ${bad.length} bytes`);
    }
    // A signature that recovers no key never matches the zero address.
    assert.equal(await view(new Uint8Array(65), '0x' + '00'.repeat(20)), false);
  });
});
