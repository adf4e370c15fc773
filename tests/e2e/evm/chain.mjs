// A fresh in-memory EVM per test: deploy from a fixed deployer, call through the ABI, and read
// return data, custom-error reverts, logs and storage.
import { Common, Hardfork, Mainnet } from '@ethereumjs/common';
import { createEVM } from '@ethereumjs/evm';
import { Account, createAddressFromString } from '@ethereumjs/util';
import {
  address, bigIntToWord, canonical, concat, decodeTuple, decodeValue, encodeArgs, isDynamic, eventTopic, fromHex, hex, keccak, selector,
  wordToBigInt,
} from './abi.mjs';
import { MockRuntime } from './mockchain.mjs';

// Shanghai is the first hardfork with PUSH0, which the generated code uses.
export const HARDFORK = Hardfork.Shanghai;
export const DEPLOYER = address('0xde91010000000000000000000000000000000001');
export const ALICE = address('0xa11ce00000000000000000000000000000000002');
export const BOB = address('0xb0b0000000000000000000000000000000000003');
export const CAROL = address('0xca20100000000000000000000000000000000004');

const GAS_LIMIT = 30_000_000n;

export class Chain {
  static async create() {
    const mock = new MockRuntime();
    const common = new Common({ chain: Mainnet, hardfork: HARDFORK });
    const evm = await createEVM({ common, customPrecompiles: mock.customPrecompiles() });
    return new Chain(evm, mock);
  }

  constructor(evm, mock) {
    this.evm = evm;
    this.mock = mock;
  }

  // Runs one message and returns the raw result: { ok, returnValue, logs, error, createdAddress }.
  // `value` (wei) is sent along; the sender is given what it sends. `timestamp` sets the
  // block's time (what `now` reads).
  async run({ from, to, data, isStatic = false, value = 0n, timestamp }) {
    if (value > 0n) await this.setBalance(from, (await this.balance(from)) + value);
    const result = await this.evm.runCall({
      value,
      block: timestamp === undefined ? undefined : blockAt(timestamp),
      caller: createAddressFromString(from),
      origin: createAddressFromString(from),
      to: to === undefined ? undefined : createAddressFromString(to),
      data,
      gasLimit: GAS_LIMIT,
      isStatic,
    });
    const exec = result.execResult;
    return {
      ok: exec.exceptionError === undefined,
      error: exec.exceptionError?.error,
      returnValue: exec.returnValue,
      logs: (exec.logs ?? []).map(([addr, topics, logData]) => ({
        address: '0x' + hex(addr),
        topics: topics.map((t) => wordToBigInt(t)),
        data: logData,
      })),
      createdAddress: result.createdAddress?.toString(),
    };
  }

  // Deploys deployment bytecode (bytes or hex) from `from`; throws when the deployment fails.
  async deploy(bytecode, { from = DEPLOYER, abi = [] } = {}) {
    const code = typeof bytecode === 'string' ? fromHex(bytecode) : bytecode;
    const result = await this.run({ from, data: code });
    if (!result.ok) throw new Error(`deployment failed: ${result.error} ${hex(result.returnValue)}`);
    return new Contract(this, result.createdAddress, abi, result);
  }

  async code(at) {
    return this.evm.stateManager.getCode(createAddressFromString(at));
  }

  async balance(at) {
    const account = await this.evm.stateManager.getAccount(createAddressFromString(at));
    return account?.balance ?? 0n;
  }

  async setBalance(at, wei) {
    const address = createAddressFromString(at);
    const account = (await this.evm.stateManager.getAccount(address)) ?? new Account();
    account.balance = wei;
    await this.evm.stateManager.putAccount(address, account);
  }

  // Writes a storage word directly, to set up state no action of the program can build.
  async setStorage(at, slot, value) {
    await this.evm.stateManager.putStorage(createAddressFromString(at), bigIntToWord(slot), bigIntToWord(value));
  }

  async storage(at, slot) {
    const value = await this.evm.stateManager.getStorage(createAddressFromString(at), bigIntToWord(slot));
    return value.length === 0 ? 0n : BigInt('0x' + hex(value));
  }
}

// A deployed contract seen through its ABI JSON.
export class Contract {
  constructor(chain, at, abi, deployment) {
    this.chain = chain;
    this.address = at;
    this.abi = abi;
    this.deployment = deployment;
  }

  // By name, or by canonical signature ("safeTransferFrom(address,address,uint256)") where a
  // name is overloaded.
  entry(name, type = 'function') {
    const matches = (e) =>
      name.includes('(') ? canonical(e.name, e.inputs.map((i) => i.type)) === name : e.name === name;
    const found = this.abi.filter((e) => e.type === type && matches(e));
    if (found.length !== 1) throw new Error(`the ABI has ${found.length} ${type}s named ${name}`);
    return found[0];
  }

  // Calls a function by name; `raw` replaces the encoded arguments (for dirty call data).
  async call(name, args = [], { from = DEPLOYER, raw, isStatic = false, value = 0n } = {}) {
    const fn = this.entry(name);
    const types = fn.inputs.map((i) => i.type);
    const data = concat(selector(canonical(fn.name, types)), raw ?? encodeArgs(types, args));
    const result = await this.chain.run({ from, to: this.address, data, isStatic, value });
    return this.explain(fn, result);
  }

  async callData(data, { from = DEPLOYER, value = 0n, isStatic = false } = {}) {
    return this.chain.run({ from, to: this.address, data, value, isStatic });
  }

  explain(fn, result) {
    const out = { ...result, events: result.logs.map((log) => this.decodeLog(log)) };
    if (result.ok) {
      if (fn.outputs.length === 1) out.value = decodeValue(fn.outputs[0].type, result.returnValue);
      else if (result.returnValue.length !== 0) throw new Error(`${fn.name} returns nothing but sent ${hex(result.returnValue)}`);
    } else {
      out.revert = this.decodeRevert(result.returnValue);
    }
    return out;
  }

  // The custom error a revert carries: { name, args }, { name: '' } for empty revert data.
  decodeRevert(data) {
    if (data.length === 0) return { name: '', args: [] };
    const sel = hex(data.slice(0, 4));
    for (const e of this.abi.filter((x) => x.type === 'error')) {
      const types = e.inputs.map((i) => i.type);
      if (hex(selector(canonical(e.name, types))) !== sel) continue;
      if (types.some(isDynamic)) return { name: e.name, args: decodeTuple(types, data.slice(4)) };
      if (data.length !== 4 + 32 * types.length) throw new Error(`revert data of ${e.name} has ${data.length} bytes`);
      return { name: e.name, args: types.map((t, k) => decodeValue(t, data.slice(4 + 32 * k, 36 + 32 * k))) };
    }
    return { name: `<unknown 0x${sel}>`, args: [], data: hex(data) };
  }

  // A log as { name, args } by its ABI event (args in the event's parameter order), checking
  // topic0, the topic count and the data length.
  decodeLog(log) {
    for (const e of this.abi.filter((x) => x.type === 'event')) {
      const sig = canonical(e.name, e.inputs.map((i) => i.type));
      if (log.topics[0] !== eventTopic(sig)) continue;
      const indexed = e.inputs.filter((i) => i.indexed);
      if (log.topics.length !== 1 + indexed.length) throw new Error(`${e.name} logged ${log.topics.length} topics`);
      const plain = e.inputs.filter((i) => !i.indexed);
      const dynamic = plain.some((i) => isDynamic(i.type));
      if (!dynamic && log.data.length !== 32 * plain.length) throw new Error(`${e.name} logged ${log.data.length} data bytes`);
      const values = dynamic ? decodeTuple(plain.map((i) => i.type), log.data) : null;
      let t = 1;
      let d = 0;
      // An indexed text or byte string is its topic, the Keccak-256 of its bytes.
      const args = e.inputs.map((input) => {
        if (input.indexed && isDynamic(input.type)) return log.topics[t++];
        if (!input.indexed && values) return values[d++];
        const word = input.indexed ? bigIntToWord(log.topics[t++]) : log.data.slice(32 * d, 32 * ++d);
        return decodeValue(input.type, word);
      });
      if (log.address !== this.address) throw new Error(`${e.name} logged by ${log.address}`);
      return { name: e.name, args };
    }
    return { name: '<unknown>', topics: log.topics, data: hex(log.data) };
  }

  storage(slot) {
    return this.chain.storage(this.address, slot);
  }
}

// A block header at `timestamp`, all else zero.
function blockAt(timestamp) {
  return {
    header: {
      number: 1n,
      coinbase: createAddressFromString(address(0)),
      timestamp: BigInt(timestamp),
      difficulty: 0n,
      prevRandao: new Uint8Array(32),
      gasLimit: GAS_LIMIT,
      baseFeePerGas: 0n,
      getBlobGasPrice: () => undefined,
    },
  };
}

// The storage slot of `map[key]` for a map field in `slot` (key and slot as 32-byte words).
export function mapSlot(slot, key) {
  return wordToBigInt(keccakWords([BigInt(key), BigInt(slot)]));
}

// The slot of element i of a list field in `slot`, elements of `stride` slots.
export function listElementSlot(slot, index, stride = 1n) {
  return (wordToBigInt(keccakWords([BigInt(slot)])) + BigInt(index) * BigInt(stride)) % (1n << 256n);
}

export function keccakWords(words) {
  return keccak(concat(...words.map((w) => bigIntToWord(w))));
}
