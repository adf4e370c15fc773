// Choices as values, in the program users write them for: an escrow whose state moves from
// "Created" to "Funded" and on to "Released" or "Refunded". A value of a choice is written as
// the text of its variant and stored, compared, passed in and returned as the variant's
// number (declaration order, from 0), an ABI `uint8` checked against the last variant on the
// way in. Every expectation comes from the program's meaning; the call data and the answers
// are encoded and decoded by ethers' AbiCoder, not by the compiler's ABI file.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { keccak_256 } from '@noble/hashes/sha3.js';
import { AbiCoder } from 'ethers';
import { bigIntToWord, concat, fromHex, hex } from './evm/abi.mjs';
import { ALICE, BOB, listElementSlot } from './evm/chain.mjs';
import { build, BUILDS, errorCodes, slotOf } from './evm/compiler.mjs';
import { executionTest } from './evm/scenario.mjs';

const coder = AbiCoder.defaultAbiCoder();
const utf8 = (text) => new TextEncoder().encode(text);

// The variants in declaration order: a variant's number is its position.
const STATES = ['Created', 'Funded', 'Released', 'Refunded'];
const CREATED = 0n;
const FUNDED = 1n;
const RELEASED = 2n;
const REFUNDED = 3n;

const ESCROW = {
  source: `module Escrow {
  field state: choice = ["Created", "Funded", "Released", "Refunded"]
  public buyer: address
  public price: amount
  public paid_out: amount
  public bonus: amount
  -- Starts at a variant other than the first.
  public opening: state = "Funded"
  public outcomes: map<address, state>
  field history: [state]
  event Moved(reached: state)

  action fund(p: amount)
    when state == "Created"
  {
    buyer = caller
    price = p
    state = "Funded"
    emit Moved("Funded")
  }

  action release()
    when state == "Funded"
  {
    state = "Released"
    emit Moved(state)
  }

  action refund()
    when "Funded" == state
  {
    state = "Refunded"
  }

  -- Any state, passed in by number.
  action force(target: state) { state = target }

  action note(who: address, outcome: state) { outcomes[who] = outcome }

  action restart() when state != "Created" { state = "Created" }

  -- A match statement: arms in their own order, one of them empty; a local joined after it.
  action tally() {
    let extra = 1
    match state {
      "Refunded" => {}
      "Funded" => { paid_out = price
        extra = 5 }
      "Created" => paid_out = 0
      "Released" => extra = 7
    }
    bonus = extra
  }

  -- A match in a loop: the locals it assigns are carried from one element to the next.
  action count() {
    let funded = 0
    let last = 0
    for each h in history {
      match h {
        "Funded" => funded += 1
        "Created" => {}
        "Released" => last = 2
        "Refunded" => { last = 3 }
      }
    }
    paid_out = funded
    bonus = last
  }

  view current returns choice { state }
  view outcome(who: address) returns state { outcomes[who] }
  view is_funded returns bool { state == "Funded" }
  view code returns amount {
    match state { "Created" => 10, "Funded" => 20, "Released" => 30, "Refunded" => 40 }
  }
  view next returns choice {
    match state { "Created" => "Funded", "Funded" => "Released", "Released" => state, "Refunded" => "Created" }
  }
  view opening_state returns state { opening }
}
`,
};

function selectorOf(signature) {
  return keccak_256(utf8(signature)).slice(0, 4);
}

function typesOf(signature) {
  const inner = signature.slice(signature.indexOf('(') + 1, -1);
  return inner === '' ? [] : inner.split(',');
}

// Calls `signature` with `values` encoded by ethers (or `raw` bytes after the selector).
async function send(s, signature, values = [], { raw, isStatic = false, from } = {}) {
  const data = concat(selectorOf(signature), raw ?? fromHex(coder.encode(typesOf(signature), values)));
  const result = await s.contract.callData(data, { isStatic, ...(from ? { from } : {}) });
  s.observe(signature, { ok: result.ok, error: result.error, returned: hex(result.returnValue) });
  return result;
}

// The answer of a view, decoded by ethers as the one `type` it returns.
async function answer(s, signature, type, values = []) {
  const result = await send(s, signature, values, { isStatic: true });
  assert.equal(result.ok, true, `${signature} failed (${result.error})`);
  return coder.decode([type], '0x' + hex(result.returnValue))[0];
}

async function acts(s, signature, values = [], options = {}) {
  const result = await send(s, signature, values, options);
  assert.equal(result.ok, true, `${signature}(${values.join(', ')}) failed (${result.error})`);
  return result;
}

async function revertsEmpty(s, signature, values = [], options = {}) {
  const result = await send(s, signature, values, options);
  assert.equal(result.ok, false, `${signature}(${values.join(', ')}) did not revert`);
  assert.equal(result.error, 'revert', `${signature} failed with ${result.error}, not a revert`);
  assert.equal(hex(result.returnValue), '', `${signature}: the revert carries no data`);
}

const state = (s) => answer(s, 'current()', 'uint8');

describe('choices', () => {
  test('the ABI gives a choice as uint8, in parameters, results and events', () => {
    const out = build(ESCROW);
    assert.equal(out.status, 0, out.stdout + out.stderr);
    const fn = (name) => out.abi.find((e) => e.type === 'function' && e.name === name);
    assert.deepEqual(fn('current').outputs.map((o) => o.type), ['uint8']);
    assert.deepEqual(fn('force').inputs.map((i) => i.type), ['uint8']);
    assert.deepEqual(fn('note').inputs.map((i) => i.type), ['address', 'uint8']);
    assert.deepEqual(fn('next').outputs.map((o) => o.type), ['uint8']);
    assert.deepEqual(fn('opening').outputs.map((o) => o.type), ['uint8']);
    assert.deepEqual(fn('outcomes').inputs.map((i) => i.type), ['address']);
    const moved = out.abi.find((e) => e.type === 'event' && e.name === 'Moved');
    assert.deepEqual(moved.inputs.map((i) => i.type), ['uint8']);
  });

  executionTest('an escrow moves through its states, guarded by comparisons with variants', ESCROW, async (s) => {
    // A choice field starts at its first variant; an initialiser gives another.
    assert.equal(await state(s), CREATED);
    assert.equal(await answer(s, 'opening_state()', 'uint8'), FUNDED);
    assert.equal(await answer(s, 'opening()', 'uint8'), FUNDED, 'the getter of a public choice field');
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'opening')), FUNDED);
    assert.equal(await answer(s, 'is_funded()', 'bool'), false);

    // Only "Created" can be funded, only "Funded" released or refunded.
    await revertsEmpty(s, 'release()');
    await revertsEmpty(s, 'refund()');
    await revertsEmpty(s, 'restart()');
    const funded = await acts(s, 'fund(uint256)', [500n], { from: ALICE });
    assert.deepEqual(
      funded.logs.map((l) => hex(l.data)),
      [hex(fromHex(coder.encode(['uint8'], [FUNDED])))],
      'Moved("Funded") carries the word 1',
    );
    assert.equal(await state(s), FUNDED);
    assert.equal(await s.storage(slotOf(s.artifacts.layout, 'state')), FUNDED);
    assert.equal(await answer(s, 'is_funded()', 'bool'), true);
    await revertsEmpty(s, 'fund(uint256)', [1n]);

    const released = await acts(s, 'release()');
    assert.equal(hex(released.logs[0].data), hex(bigIntToWord(RELEASED)));
    assert.equal(await state(s), RELEASED);
    await revertsEmpty(s, 'refund()');
    await revertsEmpty(s, 'release()');

    // The other way out of "Funded".
    await acts(s, 'restart()');
    assert.equal(await state(s), CREATED);
    await acts(s, 'fund(uint256)', [70n]);
    await acts(s, 'refund()');
    assert.equal(await state(s), REFUNDED);
  });

  executionTest('a choice parameter is checked against the last variant', ESCROW, async (s) => {
    for (const [n, name] of STATES.entries()) {
      await acts(s, 'force(uint8)', [BigInt(n)]);
      assert.equal(await state(s), BigInt(n), `force("${name}")`);
    }
    // 4 is a uint8 but no variant; 255 and 256 neither.
    await revertsEmpty(s, 'force(uint8)', [4n]);
    await revertsEmpty(s, 'force(uint8)', [255n]);
    await revertsEmpty(s, 'force(uint8)', [], { raw: bigIntToWord(256n) });
    assert.equal(await state(s), REFUNDED, 'a refused call changes nothing');

    // A map of choices: written from a parameter, read back by a view.
    await acts(s, 'note(address,uint8)', [BOB, RELEASED]);
    assert.equal(await answer(s, 'outcome(address)', 'uint8', [BOB]), RELEASED);
    assert.equal(await answer(s, 'outcome(address)', 'uint8', [ALICE]), CREATED);
    // The getter of a public map of choices answers the same.
    assert.equal(await answer(s, 'outcomes(address)', 'uint8', [BOB]), RELEASED);
    await revertsEmpty(s, 'note(address,uint8)', [ALICE, 7n]);
  });

  executionTest('match takes the arm of the value, as a statement and as an expression', ESCROW, async (s) => {
    // [state, code, next, paid_out after tally, bonus after tally]
    const rows = [
      [CREATED, 10n, FUNDED, 0n, 1n],
      [FUNDED, 20n, RELEASED, 300n, 5n],
      [RELEASED, 30n, RELEASED, 300n, 7n],
      [REFUNDED, 40n, CREATED, 300n, 1n],
    ];
    await acts(s, 'fund(uint256)', [300n]);
    for (const [value, code, next, paidOut, bonus] of rows) {
      const name = STATES[Number(value)];
      await acts(s, 'force(uint8)', [value]);
      assert.equal(await answer(s, 'code()', 'uint256'), code, `code in "${name}"`);
      assert.equal(await answer(s, 'next()', 'uint8'), next, `next of "${name}"`);
      await acts(s, 'tally()');
      assert.equal(await s.storage(slotOf(s.artifacts.layout, 'paid_out')), paidOut, `paid_out after "${name}"`);
      assert.equal(await s.storage(slotOf(s.artifacts.layout, 'bonus')), bonus, `bonus after "${name}"`);
    }
  });

  executionTest('a match in a loop carries the locals its arms assign', ESCROW, async (s) => {
    const slot = slotOf(s.artifacts.layout, 'history');
    const rows = [
      // [the list, paid_out = the number of "Funded", bonus = 2 or 3 for the last "Released" or "Refunded"]
      [[], 0n, 0n],
      [[FUNDED, FUNDED, RELEASED, CREATED, FUNDED], 3n, 2n],
      [[REFUNDED, FUNDED, RELEASED, REFUNDED], 1n, 3n],
    ];
    for (const [history, funded, last] of rows) {
      await s.chain.setStorage(s.address, slot, BigInt(history.length));
      for (const [i, value] of history.entries()) await s.chain.setStorage(s.address, listElementSlot(slot, i), value);
      await acts(s, 'count()');
      const what = `count over [${history.map((v) => STATES[Number(v)]).join(', ')}]`;
      assert.equal(await s.storage(slotOf(s.artifacts.layout, 'paid_out')), funded, what);
      assert.equal(await s.storage(slotOf(s.artifacts.layout, 'bonus')), last, what);
    }
  });

  test('a text naming no variant, and a match missing a variant, do not build', () => {
    const cases = [
      {
        source: ESCROW.source.replace('state = "Released"\n', 'state = "Relased"\n'),
        code: 'E201',
        text: /"Relased" is not a value of this choice; write one of "Created", "Funded", "Released", "Refunded"/,
      },
      {
        source: ESCROW.source.replace('"Refunded" => 40 ', ''),
        code: 'E440',
        text: /this `match` has no arm for the value "Refunded"/,
      },
    ];
    for (const c of cases) {
      assert.notEqual(c.source, ESCROW.source);
      for (const { flags } of BUILDS) {
        const out = build({ source: c.source }, flags);
        assert.equal(out.status, 1);
        assert.deepEqual(errorCodes(out.stdout), [c.code]);
        assert.match(out.stdout, c.text);
        assert.deepEqual(out.files, []);
      }
    }
  });
});
