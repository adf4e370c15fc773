import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from './client.mjs';

// A text whose only diagnostic is an unterminated string starting at `column` of line 0.
const unterminatedAt = (column) => ' '.repeat(column) + '"never closed';
const startColumn = (params) => params.diagnostics[0]?.range.start.character;

test('open, change, save and close publish for the current text', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uri = 'file:///tmp/doc.zl';

  let published = session.nextPublish(uri);
  await session.open(uri, unterminatedAt(2));
  let params = await published;
  assert.equal(params.version, undefined);
  assert.equal(params.diagnostics.length, 1);
  const [d] = params.diagnostics;
  assert.equal(d.source, 'zerlinth');
  assert.equal(d.severity, 1);
  assert.match(d.code, /^E\d{3}$/);
  assert.match(d.message, /\n\nhelp: /);
  assert.deepEqual(d.range.start, { line: 0, character: 2 });

  // Only the last of several content changes counts.
  published = session.nextPublish(uri);
  await session.change(uri, [unterminatedAt(7), unterminatedAt(8), unterminatedAt(5)]);
  assert.equal(startColumn(await published), 5);

  published = session.nextPublish(uri);
  await session.connection.sendNotification('textDocument/didSave', { textDocument: { uri }, text: unterminatedAt(3) });
  assert.equal(startColumn(await published), 3);

  // Without text the stored text is analysed again.
  published = session.nextPublish(uri);
  await session.connection.sendNotification('textDocument/didSave', { textDocument: { uri } });
  assert.equal(startColumn(await published), 3);

  // An empty change list neither stores nor publishes: the next publish is the later change's.
  const before = session.published.length;
  await session.change(uri, []);
  published = session.nextPublish(uri);
  await session.change(uri, [unterminatedAt(4)]);
  assert.equal(startColumn(await published), 4);
  assert.equal(session.published.length, before + 1);

  published = session.nextPublish(uri);
  await session.connection.sendNotification('textDocument/didClose', { textDocument: { uri } });
  assert.deepEqual((await published).diagnostics, []);

  // Closing a document that was never opened still clears it.
  published = session.nextPublish('file:///never');
  await session.connection.sendNotification('textDocument/didClose', { textDocument: { uri: 'file:///never' } });
  assert.deepEqual((await published).diagnostics, []);
  assert.equal(await session.close(), 0);
});

test('ranges are in UTF-16 units', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uri = 'file:///tmp/utf16.zl';
  const published = session.nextPublish(uri);
  // Two astral characters (two UTF-16 units each) in a comment before the string.
  await session.open(uri, '-- \u{1F600}\u{1F600}\n  "x');
  const params = await published;
  assert.deepEqual(params.diagnostics[0].range.start, { line: 1, character: 2 });
  assert.equal(await session.close(), 0);
});

test('after a burst of changes the last publish of each document matches its final text', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uris = ['file:///a.zl', 'file:///b.zl', 'file:///c.zl'];
  const finalColumn = new Map();
  for (let i = 0; i < 300; i++) {
    const uri = uris[i % uris.length];
    const column = i % 50;
    finalColumn.set(uri, column);
    if (i < uris.length) session.open(uri, unterminatedAt(column));
    else session.change(uri, [unterminatedAt(column)], i);
  }
  // Shutting down drains every queued analysis before the process exits.
  assert.equal(await session.close(), 0);
  for (const uri of uris) {
    const last = session.frames
      .filter((f) => f.method === 'textDocument/publishDiagnostics' && f.params.uri === uri)
      .map((f) => f.params)
      .at(-1);
    assert.ok(last, `no publish for ${uri}`);
    assert.equal(startColumn(last), finalColumn.get(uri), uri);
  }
});
