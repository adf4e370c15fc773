import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from './client.mjs';

test('initialize announces exactly four capabilities and the identity', async (t) => {
  const session = new Session(t);
  const result = await session.initialize();
  assert.deepEqual(result, {
    capabilities: {
      textDocumentSync: { openClose: true, change: 1, save: { includeText: true } },
      hoverProvider: true,
      definitionProvider: true,
      documentSymbolProvider: true,
    },
    serverInfo: { name: 'zerlinth-lsp', version: '0.9.6' },
  });
  assert.equal(await session.close(), 0);
  assert.deepEqual(session.logs, [{ type: 3, message: 'zerlinth-lsp initialized' }]);
  assert.equal(session.stderr, '');
});

test('requests before initialize and after shutdown are refused', async (t) => {
  const session = new Session(t);
  await assert.rejects(session.connection.sendRequest('textDocument/hover', {}), { code: -32002 });
  await session.initialize();
  await session.connection.sendRequest('shutdown');
  await assert.rejects(
    session.connection.sendRequest('textDocument/hover', { textDocument: { uri: 'file:///a' }, position: { line: 0, character: 0 } }),
    { code: -32600 },
  );
  await session.connection.sendNotification('exit');
  assert.equal(await session.exited, 0);
});

test('exit without shutdown ends with status 1', async (t) => {
  const session = new Session(t);
  await session.initialize();
  await session.connection.sendNotification('exit');
  assert.equal(await session.exited, 1);
});

test('unknown methods and bad params', async (t) => {
  const session = new Session(t);
  await session.initialize();
  await assert.rejects(session.connection.sendRequest('zerlinth/unknown', {}), { code: -32601 });
  await session.connection.sendNotification('$/unknownNotification', {});
  await session.connection.sendNotification('textDocument/didOpen', { textDocument: 7 });
  await assert.rejects(session.connection.sendRequest('textDocument/hover', { textDocument: {} }), { code: -32602 });
  // Still serving.
  await assert.rejects(session.connection.sendRequest('zerlinth/unknown', {}), { code: -32601 });
  assert.equal(await session.close(), 0);
});

// Each header block is followed by the body a careless client would send with it; the
// server finds the next frame and answers it, without a word on stderr.
for (const [name, header] of [
  ['a length that is not a number', 'Content-Length: abc\r\n\r\n'],
  ['a header block without a length', 'Content-Type: application/json\r\n\r\n'],
  ['a twenty-digit length', 'Content-Length: 99999999999999999999\r\n\r\n'],
  ['a length above 256 MiB', `Content-Length: ${256 * 1024 * 1024 + 1}\r\n\r\n`],
]) {
  test(`a valid request after ${name} is answered`, { timeout: 10_000 }, async (t) => {
    const session = new Session(t);
    await session.initialize();
    session.child.stdin.write(`${header}{}`);
    await assert.rejects(session.connection.sendRequest('zerlinth/unknown', {}), { code: -32601 });
    assert.equal(await session.close(), 0);
    assert.equal(session.stderr, '');
  });
}

test('malformed frames between valid ones are skipped', async (t) => {
  const session = new Session(t);
  await session.initialize();
  session.child.stdin.write('garbage without a colon\r\n\r\n');
  session.child.stdin.write('Content-Length: 9\r\n\r\nnot json!');
  await assert.rejects(session.connection.sendRequest('zerlinth/unknown', {}), { code: -32601 });
  assert.equal(await session.close(), 0);
});
