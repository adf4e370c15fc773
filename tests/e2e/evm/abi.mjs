// Keccak-256 and the Solidity ABI for the static types the compiler's contracts speak, plus
// the one dynamic form they return (a single string).
import { AbiCoder, getBytes } from 'ethers';
import { keccak_256 } from '@noble/hashes/sha3.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (typeof data === 'string') return encoder.encode(data);
  throw new TypeError(`cannot hash ${typeof data}`);
}

export function keccak(data) {
  return keccak_256(toBytes(data));
}

export function hex(bytes) {
  return Buffer.from(bytes).toString('hex');
}

export function fromHex(text) {
  const clean = text.trim().replace(/^0x/, '');
  if (clean.length % 2 !== 0 || /[^0-9a-fA-F]/.test(clean)) throw new Error(`not hex: ${text.slice(0, 40)}`);
  return Uint8Array.from(Buffer.from(clean, 'hex'));
}

export function selector(signature) {
  return keccak(signature).slice(0, 4);
}

export function wordToBigInt(bytes, offset = 0) {
  const word = bytes.slice(offset, offset + 32);
  if (word.length !== 32) throw new Error(`short word at ${offset}: ${word.length} bytes`);
  return BigInt('0x' + hex(word));
}

export function bigIntToWord(value) {
  const v = BigInt(value);
  if (v < 0n || v >= 1n << 256n) throw new RangeError(`${v} is not a 256-bit word`);
  return fromHex(v.toString(16).padStart(64, '0'));
}

// A 20-byte address from a number or hex text, as lower-case 0x text.
export function address(value) {
  const v = typeof value === 'string' ? BigInt(value) : BigInt(value);
  if (v < 0n || v >= 1n << 160n) throw new RangeError(`${value} is not an address`);
  return '0x' + v.toString(16).padStart(40, '0');
}

export const zeroAddress = address(0);

export function canonical(name, types) {
  return `${name}(${types.join(',')})`;
}

// One static argument as its 32-byte head word.
export function encodeWord(type, value) {
  switch (type) {
    case 'uint256':
    case 'uint8':
      return bigIntToWord(value);
    case 'address':
      return bigIntToWord(BigInt(value));
    case 'bool':
      return bigIntToWord(value ? 1n : 0n);
    case 'bytes32':
      return typeof value === 'string' ? bigIntToWord(BigInt(value)) : bigIntToWord(value);
    case 'bytes4':
      // Four bytes, left-aligned in the word.
      return bigIntToWord(BigInt(value) << 224n);
    default:
      throw new Error(`the harness cannot encode ABI type ${type}`);
  }
}

const DYNAMIC = new Set(['string', 'bytes']);

// The standard encoding of the arguments: static words in the head, strings and byte strings
// as an offset in the head and length and padded data in the tail.
export function encodeArgs(types, values) {
  if (types.length !== values.length) throw new Error(`expected ${types.length} arguments, got ${values.length}`);
  const head = [];
  const tail = [];
  let tailSize = 32 * types.length;
  types.forEach((type, k) => {
    if (!DYNAMIC.has(type)) {
      head.push(encodeWord(type, values[k]));
      return;
    }
    const data = typeof values[k] === 'string' && type === 'string' ? encoder.encode(values[k]) : toBytes(values[k]);
    const padded = new Uint8Array(Math.ceil(data.length / 32) * 32);
    padded.set(data);
    head.push(bigIntToWord(BigInt(tailSize)));
    tail.push(bigIntToWord(BigInt(data.length)), padded);
    tailSize += 32 + padded.length;
  });
  return concat(...head, ...tail);
}

export function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function encodeCall(name, types, values) {
  return concat(selector(canonical(name, types)), encodeArgs(types, values));
}

// Decodes return data of one value of the given type; words are checked to be clean.
export function decodeValue(type, data) {
  if (type === 'bytes') return AbiCoder.defaultAbiCoder().decode(['bytes'], data)[0];
  if (type === 'string') {
    const offset = wordToBigInt(data, 0);
    const length = wordToBigInt(data, Number(offset));
    const start = Number(offset) + 32;
    if (start + Number(length) > data.length) throw new Error('string runs past the return data');
    return decoder.decode(data.slice(start, start + Number(length)));
  }
  const word = wordToBigInt(data, 0);
  switch (type) {
    case 'uint256':
    case 'bytes32':
      return word;
    case 'uint8':
      if (word > 0xffn) throw new Error(`dirty uint8 ${word}`);
      return word;
    case 'address':
      if (word >> 160n) throw new Error(`dirty address word ${word.toString(16)}`);
      return address(word);
    case 'bool':
      if (word > 1n) throw new Error(`dirty bool word ${word}`);
      return word === 1n;
    default:
      throw new Error(`the harness cannot decode ABI type ${type}`);
  }
}

// The 32-byte topic of an event signature.
export function eventTopic(signature) {
  return wordToBigInt(keccak(signature));
}

export function isDynamic(type) {
  return type === 'string' || type === 'bytes';
}

// An ABI tuple decoded strictly by ethers (texts as strings, byte strings as hex, words as the
// harness gives them): a malformed encoding throws.
export function decodeTuple(types, data) {
  const values = AbiCoder.defaultAbiCoder().decode(types, data);
  return types.map((type, k) => {
    const v = values[k];
    if (type === 'string' || type === 'bytes') return v;
    return decodeValue(type, getBytes(AbiCoder.defaultAbiCoder().encode([type], [v])));
  });
}
