import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from './client.mjs';

// Line 1 holds non-ASCII text before the field name: "é" is one UTF-16 unit, the emoji two.
const source = [
  'token Coin {',
  '  (* é😀 *) field balances: map<address, amount>',
  '  action pay(to_whom: address) {',
  '    balances[to_whom] = 1',
  '  }',
  '}',
  '',
].join('\n');

test('outline, definition and hover over the protocol', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uri = 'file:///tmp/coin.zl';
  await session.open(uri, source);
  const doc = { uri };

  const symbols = await session.connection.sendRequest('textDocument/documentSymbol', { textDocument: doc });
  assert.equal(symbols.length, 1);
  assert.equal(symbols[0].name, 'Coin');
  assert.equal(symbols[0].kind, 11);
  assert.deepEqual(symbols[0].children.map((s) => [s.name, s.detail, s.kind]), [
    ['balances', 'map<address, amount>', 8],
    ['pay', 'action(to_whom: address)', 6],
  ]);
  // "  (* é😀 *) field " is 18 UTF-16 units (22 bytes).
  assert.deepEqual(symbols[0].children[0].selectionRange, {
    start: { line: 1, character: 18 },
    end: { line: 1, character: 26 },
  });

  const location = await session.connection.sendRequest('textDocument/definition', {
    textDocument: doc,
    position: { line: 3, character: 6 },
  });
  assert.deepEqual(location, { uri, range: symbols[0].children[0].selectionRange });

  const hover = await session.connection.sendRequest('textDocument/hover', {
    textDocument: doc,
    position: { line: 1, character: 20 },
  });
  assert.deepEqual(hover, { contents: { kind: 'markdown', value: '**field** `balances`: `map<address, amount>`' } });
  // On a use, hover shows what the name is bound to: here the action's parameter.
  const onUse = await session.connection.sendRequest('textDocument/hover', {
    textDocument: doc,
    position: { line: 3, character: 15 },
  });
  assert.deepEqual(onUse, { contents: { kind: 'markdown', value: '**parameter** `to_whom`: `address`' } });

  // Nothing to say is null, never an error: white space, and a closed document.
  assert.equal(
    await session.connection.sendRequest('textDocument/definition', { textDocument: doc, position: { line: 3, character: 0 } }),
    null,
  );
  await session.connection.sendNotification('textDocument/didClose', { textDocument: doc });
  assert.equal(
    await session.connection.sendRequest('textDocument/hover', { textDocument: doc, position: { line: 1, character: 20 } }),
    null,
  );
  assert.equal(await session.connection.sendRequest('textDocument/documentSymbol', { textDocument: doc }), null);
  assert.equal(await session.close(), 0);
});
