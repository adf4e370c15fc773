// A small assembler for hand-written contracts in tests: mnemonics, pushes and labels.
import { concat, fromHex } from './abi.mjs';

const OPS = {
  STOP: 0x00, ADD: 0x01, MUL: 0x02, SUB: 0x03, DIV: 0x04, LT: 0x10, GT: 0x11, EQ: 0x14, ISZERO: 0x15,
  AND: 0x16, SHL: 0x1b, SHR: 0x1c, KECCAK256: 0x20, ADDRESS: 0x30, CALLER: 0x33, CALLDATALOAD: 0x35,
  CALLDATASIZE: 0x36, CALLDATACOPY: 0x37, CODECOPY: 0x39, EXTCODESIZE: 0x3b, RETURNDATASIZE: 0x3d, POP: 0x50, MLOAD: 0x51,
  MSTORE: 0x52, SLOAD: 0x54, SSTORE: 0x55, JUMP: 0x56, JUMPI: 0x57, JUMPDEST: 0x5b, PUSH0: 0x5f,
  GAS: 0x5a, DUP1: 0x80, SWAP1: 0x90, LOG0: 0xa0, LOG1: 0xa1, LOG2: 0xa2, CALL: 0xf1, RETURN: 0xf3, STATICCALL: 0xfa, REVERT: 0xfd,
};

// Builds code from a list of items: a mnemonic, a bigint (pushed with the shortest PUSH), a
// Uint8Array (pushed as it is), ['label', name] (a JUMPDEST) or ['ref', name] (PUSH2 of it).
export function assemble(items) {
  const sizeOf = (item) => {
    if (typeof item === 'string') return 1;
    if (typeof item === 'bigint') return 1 + pushBytes(item).length;
    if (item instanceof Uint8Array) return 1 + item.length;
    return item[0] === 'label' ? 1 : 3;
  };
  const labels = new Map();
  let offset = 0;
  for (const item of items) {
    if (Array.isArray(item) && item[0] === 'label') labels.set(item[1], offset);
    offset += sizeOf(item);
  }
  const parts = items.map((item) => {
    if (typeof item === 'string') {
      if (!(item in OPS)) throw new Error(`unknown mnemonic ${item}`);
      return Uint8Array.of(OPS[item]);
    }
    if (typeof item === 'bigint') {
      const b = pushBytes(item);
      return concat(Uint8Array.of(0x5f + b.length), b);
    }
    if (item instanceof Uint8Array) return concat(Uint8Array.of(0x5f + item.length), item);
    if (item[0] === 'label') return Uint8Array.of(OPS.JUMPDEST);
    if (!labels.has(item[1])) throw new Error(`undefined label ${item[1]}`);
    const at = labels.get(item[1]);
    return Uint8Array.of(0x61, at >> 8, at & 0xff);
  });
  return concat(...parts);
}

function pushBytes(value) {
  if (value === 0n) return Uint8Array.of(0);
  const text = value.toString(16);
  return fromHex(text.length % 2 ? '0' + text : text);
}

// Deployment code that runs `init` and then returns `runtime`. The runtime's start is pushed
// as two bytes so that the constructor's length does not depend on it.
export function deployment(init, runtime) {
  const copy = (start) => [
    BigInt(runtime.length), Uint8Array.of(start >> 8, start & 0xff), 'PUSH0', 'CODECOPY',
    BigInt(runtime.length), 'PUSH0', 'RETURN',
  ];
  const start = assemble([...init, ...copy(0)]).length;
  return concat(assemble([...init, ...copy(start)]), runtime);
}
