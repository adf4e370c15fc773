// The mock chain's cryptographic runtime as native precompiles of the in-memory EVM. Each one
// checks the calling convention of generated code (the 4-byte selector of
// "zerlinth.precompile.<Opcode>:v1", then one 32-byte word per operand, or the ABI tuple of the
// operands when some are byte strings), records the call and
// answers with one 32-byte word. Ciphertexts are handles into a table of plaintexts, so the
// encrypted arithmetic of a confidential token can be followed exactly.
import { EVMError } from '@ethereumjs/evm';
import { AbiCoder } from 'ethers';
import { bigIntToWord, hex, keccak, selector, wordToBigInt } from './abi.mjs';

// Opcode, low byte of its mock address 0x00…01XX, operand count.
export const PRECOMPILES = [
  ['FheEncryptTrivial', 0x01, 1], ['FheEncryptFresh', 0x02, 1], ['FheAdd', 0x03, 2], ['FheSub', 0x04, 2],
  ['FheMul', 0x05, 2], ['FheCmpEq', 0x06, 2], ['FheCmpNe', 0x13, 2], ['FheCmpLt', 0x07, 2],
  ['FheCmpLe', 0x14, 2], ['FheCmpGt', 0x08, 2], ['FheCmpGe', 0x12, 2], ['FheAnd', 0x09, 2],
  ['FheOr', 0x0a, 2], ['FheNot', 0x0b, 1], ['FheSelect', 0x0c, 3], ['FheCiphertextHash', 0x0d, 1],
  ['RevealDecrypt', 0x0e, 1], ['FheBootstrap', 0x0f, 1], ['ZkVerify', 0x30, 3], ['ZkNullifier', 0x31, 1],
  ['VdfEval', 0x32, 2], ['VdfVerify', 0x33, 4], ['AmnesiaBegin', 0x20, 1], ['AmnesiaSubmitShare', 0x21, 2],
  ['AmnesiaFinalize', 0x22, 1], ['DestructionProof', 0x23, 1], ['PqVerifyDilithium', 0x50, 3],
  ['PqHybridVerify', 0x51, 3], ['PqRand', 0x52, 1], ['KyberEncrypt', 0x53, 2], ['KyberDecrypt', 0x54, 2],
];
export const ASSERT_ENCRYPTED_ADDRESS = mockAddress(0x10);

// Operands that are byte strings (a proof, a signature) arrive as the ABI tuple of the operands:
// words in their heads, byte strings as tails. The tuple is decoded under each choice of which
// operands are byte strings, fewest first, and accepted only when it encodes back to exactly the
// data, so a malformed or padded encoding is a violation. A byte string becomes its hex text.
function decodeWithBytes(tuple, arity) {
  const coder = AbiCoder.defaultAbiCoder();
  const choices = [];
  for (let mask = 1; mask < 1 << arity; mask++) choices.push(mask);
  choices.sort((x, y) => bitCount(x) - bitCount(y) || x - y);
  for (const mask of choices) {
    const types = Array.from({ length: arity }, (_, k) => (mask >> k) & 1 ? 'bytes' : 'uint256');
    try {
      const values = coder.decode(types, tuple);
      if (coder.encode(types, values) !== '0x' + hex(tuple)) continue;
      return types.map((t, k) => (t === 'bytes' ? values[k] : BigInt(values[k])));
    } catch {
      continue;
    }
  }
  return null;
}

function bitCount(n) {
  let c = 0;
  for (; n; n >>= 1) c += n & 1;
  return c;
}

export function mockAddress(low) {
  return '0x' + (0x0100 + low).toString(16).padStart(40, '0');
}

const MASK = (1n << 256n) - 1n;
// Handles are numbered from a recognisable base so that a plaintext passed where a handle is
// expected (or the reverse) shows in a failing test instead of passing by accident.
const HANDLE_BASE = 0xc1900000n << 128n;

// The state of the mock runtime for one chain: the recorded calls, convention violations and
// the ciphertext table. Handle 0 (storage never written) is the encryption of 0.
export class MockRuntime {
  constructor() {
    this.calls = [];
    this.violations = [];
    this.plaintexts = new Map([[0n, 0n]]);
    this.sessions = 0n;
  }

  encrypt(value) {
    const handle = HANDLE_BASE + BigInt(this.plaintexts.size);
    this.plaintexts.set(handle, BigInt(value) & MASK);
    return handle;
  }

  decrypt(handle) {
    if (!this.plaintexts.has(handle)) throw new Error(`unknown ciphertext handle 0x${handle.toString(16)}`);
    return this.plaintexts.get(handle);
  }

  callsTo(name) {
    return this.calls.filter((c) => c.name === name);
  }

  // The answer of one operation, or null to fail the call.
  answer(name, args) {
    const d = (k) => this.decrypt(args[k]);
    const b = (x) => this.encrypt(x ? 1n : 0n);
    switch (name) {
      case 'FheEncryptTrivial':
      case 'FheEncryptFresh':
        return this.encrypt(args[0]);
      case 'FheAdd':
        return this.encrypt((d(0) + d(1)) & MASK);
      case 'FheSub':
        return this.encrypt((d(0) - d(1)) & MASK);
      case 'FheMul':
        return this.encrypt((d(0) * d(1)) & MASK);
      case 'FheCmpEq': return b(d(0) === d(1));
      case 'FheCmpNe': return b(d(0) !== d(1));
      case 'FheCmpLt': return b(d(0) < d(1));
      case 'FheCmpLe': return b(d(0) <= d(1));
      case 'FheCmpGt': return b(d(0) > d(1));
      case 'FheCmpGe': return b(d(0) >= d(1));
      case 'FheAnd': return this.encrypt(d(0) & d(1));
      case 'FheOr': return this.encrypt(d(0) | d(1));
      case 'FheNot': return b(d(0) === 0n);
      case 'FheSelect': return d(0) !== 0n ? args[1] : args[2];
      case 'FheCiphertextHash': return wordToBigInt(keccak(bigIntToWord(args[0])));
      case 'RevealDecrypt': return d(0);
      case 'FheBootstrap': return args[0];
      case 'AmnesiaBegin':
        this.sessions += 1n;
        // A session id that depends on the seed, so a test can tell it was passed through.
        return (wordToBigInt(keccak(bigIntToWord(args[0]))) >> 8n) | this.sessions;
      case 'AmnesiaSubmitShare':
      case 'AmnesiaFinalize':
      case 'DestructionProof':
      case 'ZkVerify':
      case 'VdfVerify':
      case 'PqVerifyDilithium':
      case 'PqHybridVerify':
        return 1n;
      default:
        return wordToBigInt(keccak(args.map((a) => a.toString(16)).join(',') + name));
    }
  }

  precompile(name, arity) {
    const expected = selector(`zerlinth.precompile.${name}:v1`);
    return (input) => this.serve(name, arity, expected, input, 32);
  }

  assertEncrypted() {
    const expected = selector('zerlinth.precompile.AssertEncrypted:v1');
    return (input) => this.serve('AssertEncrypted', 1, expected, input, 1);
  }

  serve(name, arity, expected, input, answerBytes) {
    const data = input.data;
    const fail = (why) => {
      this.violations.push(`${name}: ${why} (call data ${hex(data)})`);
      return { executionGasUsed: 0n, returnValue: new Uint8Array(0), exceptionError: new EVMError(EVMError.errorMessages.REVERT) };
    };
    if (hex(data.slice(0, 4)) !== hex(expected)) return fail(`selector ${hex(data.slice(0, 4))}, expected ${hex(expected)}`);
    const args = data.length === 4 + 32 * arity ? [] : decodeWithBytes(data.slice(4), arity);
    if (!args) return fail(`call data of ${data.length} bytes is neither ${arity} words nor their ABI tuple with byte strings`);
    if (args.length === 0) for (let k = 0; k < arity; k++) args.push(wordToBigInt(data, 4 + 32 * k));
    let result;
    try {
      result = name === 'AssertEncrypted' ? (this.decrypt(args[0]) !== 0n ? 1n : 0n) : this.answer(name, args);
    } catch (e) {
      return fail(e.message);
    }
    this.calls.push({ name, args, result });
    const word = bigIntToWord(result);
    return { executionGasUsed: 100n, returnValue: answerBytes === 32 ? word : word.slice(32 - answerBytes) };
  }

  customPrecompiles() {
    const list = PRECOMPILES.map(([name, low, arity]) => ({ address: mockAddress(low), function: this.precompile(name, arity) }));
    list.push({ address: ASSERT_ENCRYPTED_ADDRESS, function: this.assertEncrypted() });
    return list;
  }
}
