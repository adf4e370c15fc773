// Runs one execution scenario against each build of a program (optimized and -O0) and
// requires both runs to observe the same thing: the optimizer may not change what a
// contract does.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { hex } from './abi.mjs';
import { Chain, DEPLOYER } from './chain.mjs';
import { BUILDS, buildOk } from './compiler.mjs';

// A deployed program with a log of everything the scenario observed through it.
export class Session {
  constructor(chain, contract, artifacts, build) {
    this.chain = chain;
    this.contract = contract;
    this.artifacts = artifacts;
    this.build = build;
    this.trace = [];
    // Maps a value before it enters the trace (a ciphertext handle to its plaintext).
    this.normalize = (v) => v;
  }

  get mock() {
    return this.chain.mock;
  }

  get address() {
    return this.contract.address;
  }

  async call(name, args = [], options = {}) {
    const result = await this.contract.call(name, args, options);
    const n = (v) => this.normalize(v);
    this.trace.push({
      call: name,
      from: options.from ?? DEPLOYER,
      args: args.map(n),
      ok: result.ok,
      value: result.ok && 'value' in result ? n(result.value) : undefined,
      revert: result.revert,
      events: result.events.map((e) => ('args' in e ? { name: e.name, args: e.args.map(n) } : e)),
    });
    return result;
  }

  // Calls that must succeed; the value is returned.
  async ok(name, args = [], options = {}) {
    const result = await this.call(name, args, options);
    assert.equal(result.ok, true, `${name} reverted: ${JSON.stringify(result.revert)} ${result.error ?? ''}`);
    return result;
  }

  async view(name, args = [], options = {}) {
    return (await this.ok(name, args, options)).value;
  }

  // A call that must revert with the custom error `error` (and `args`), or with empty
  // revert data when `error` is ''.
  async reverts(name, args, error, errorArgs = [], options = {}) {
    const result = await this.call(name, args, options);
    assert.equal(result.ok, false, `${name}(${args.join(', ')}) did not revert`);
    assert.equal(result.error, 'revert', `${name} failed with ${result.error}, not a revert`);
    assert.deepEqual(result.revert, { name: error, args: errorArgs });
    return result;
  }

  async storage(slot) {
    const value = await this.contract.storage(slot);
    this.trace.push({ storage: slot, value });
    return value;
  }

  observe(label, value) {
    this.trace.push({ observe: label, value });
  }
}

// Builds `program` both ways, deploys each build on a fresh chain and runs `scenario(session)`.
// `options.todo` marks the test pending with the reason.
export function executionTest(title, program, scenario, options = {}) {
  test(title, { todo: options.todo }, async () => {
    const traces = [];
    for (const { label, flags } of BUILDS) {
      const artifacts = buildOk(program, flags);
      const chain = await Chain.create();
      const contract = await chain.deploy(artifacts.bytecode, { abi: artifacts.abi });
      assert.equal(hex(await chain.code(contract.address)), artifacts.runtime, `${label}: the deployment leaves the runtime`);
      const session = new Session(chain, contract, artifacts, label);
      try {
        await scenario(session);
      } catch (e) {
        e.message = `[${label} build] ${e.message}`;
        throw e;
      }
      assert.deepEqual(chain.mock.violations, [], `${label}: the mock chain's calling convention was broken`);
      traces.push({ label, trace: session.trace, abi: artifacts.abiText, layout: artifacts.layout });
    }
    const [optimized, unoptimized] = traces;
    assert.deepEqual(unoptimized.trace, optimized.trace, 'the -O0 build behaves differently from the optimized build');
    assert.equal(unoptimized.abi, optimized.abi, 'the ABI depends on the optimizer');
    assert.deepEqual(unoptimized.layout, optimized.layout, 'the storage layout depends on the optimizer');
  });
}
