// The server under load and abuse: bursts of edits, huge and deeply nested documents,
// broken frames. Nothing may crash or hang, and every document ends on its final results.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Session } from './client.mjs';

// The server's peak resident memory so far, in MiB, read while it still runs.
function peakRssMiB(session) {
  const status = readFileSync(`/proc/${session.child.pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

const publishesOf = (session, uri) =>
  session.frames.filter((f) => f.method === 'textDocument/publishDiagnostics' && f.params.uri === uri).map((f) => f.params);

// A text whose only diagnostic is an unterminated string starting at `column` of line 0.
const unterminatedAt = (column) => ' '.repeat(column) + '"never closed';

const moduleWith = (body) => `module M {\n${body}\n}\n`;

test('a burst of 10,000 changes ends on each document\'s final text', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uris = ['a', 'b', 'c', 'd'].map((name) => `file:///burst/${name}.zl`);
  const finalColumn = new Map();
  for (const uri of uris) await session.open(uri, unterminatedAt(0));
  const changes = 10_000;
  for (let i = 0; i < changes; ++i) {
    const uri = uris[i % uris.length];
    // Columns differ from one change to the next, so a stale publish cannot pass for the last.
    const column = (i * 7919) % 1000;
    finalColumn.set(uri, column);
    // Not awaited one by one: the client writes them back to back, as fast typing would.
    session.change(uri, [unterminatedAt(column)], i + 2);
  }
  // A request answered after every change was read: the burst has reached the server.
  await session.connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri: uris[0] } });
  t.diagnostic(`peak RSS through the burst: ${peakRssMiB(session).toFixed(0)} MiB`);
  assert.equal(await session.close(), 0);
  for (const uri of uris) {
    const published = publishesOf(session, uri);
    assert.ok(published.length >= 1, uri);
    const last = published.at(-1);
    assert.equal(last.diagnostics.length, 1, uri);
    assert.deepEqual(last.diagnostics[0].range.start, { line: 0, character: finalColumn.get(uri) }, uri);
  }
  assert.equal(session.stderr, '');
});

test('a 5 MB document is analysed and navigated', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uri = 'file:///big.zl';
  const lines = [];
  let size = 0;
  for (let i = 0; size < 5 * 1024 * 1024; ++i) {
    const line = `  f${i}: amount -- ${'padding '.repeat(4)}`;
    lines.push(line);
    size += line.length + 1;
  }
  // The whole pipeline runs over the valid text.
  const valid = moduleWith(`${lines.join('\n')}\n  view v returns amount { f1 }`);
  let published = session.nextPublish(uri);
  await session.open(uri, valid);
  assert.equal((await published).diagnostics.filter((d) => d.severity === 1).length, 0);
  const symbols = await session.connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
  assert.equal(symbols[0].children.length, lines.length + 1);
  assert.deepEqual(symbols[0].children.at(-1).selectionRange.start, { line: lines.length + 1, character: 7 });
  const lastLine = lines.length + 1;
  const hover = await session.connection.sendRequest('textDocument/hover', {
    textDocument: { uri },
    position: { line: lastLine, character: 8 },
  });
  assert.match(hover.contents.value, /v/);
  const definition = await session.connection.sendRequest('textDocument/definition', {
    textDocument: { uri },
    position: { line: lastLine, character: 27 },
  });
  assert.deepEqual(definition.range.start, { line: 2, character: 2 });
  // One mistake at the very end: its position shows the whole text was read.
  published = session.nextPublish(uri);
  await session.change(uri, [valid.replace('{ f1 }', '{ "unterminated')]);
  assert.ok((await published).diagnostics.some((d) => d.range.start.line === lastLine));
  t.diagnostic(`peak RSS with a 5 MB document: ${peakRssMiB(session).toFixed(0)} MiB`);
  assert.equal(await session.close(), 0);
});

test('documents nested 100,000 deep and a million operators on a line', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const deep = 100_000;
  const cases = [
    { name: 'parentheses', text: moduleWith(`view v { ${'('.repeat(deep)}x${')'.repeat(deep)} }`), code: 'E031' },
    { name: 'brackets', text: moduleWith(`view v { ${'['.repeat(deep)}x${']'.repeat(deep)} }`), code: 'E031' },
    { name: 'unclosed brackets', text: moduleWith(`view v { ${'['.repeat(deep)} }`), code: 'E031' },
    { name: 'blocks', text: moduleWith(`action a() {\n${'if c {\n'.repeat(deep)}${'}\n'.repeat(deep)}}`), code: 'E031' },
    { name: 'list types', text: moduleWith(`f: ${'['.repeat(deep)}amount${']'.repeat(deep)}`), code: 'E032' },
    { name: 'map types', text: moduleWith(`f: ${'map<address, '.repeat(deep)}amount${'>'.repeat(deep)}`), code: 'E032' },
    { name: 'match arms', text: moduleWith(`action a() { ${'match x { 1 => '.repeat(deep)}f()${' }'.repeat(deep)} }`), code: 'E031' },
    { name: 'lambdas', text: moduleWith(`view v { ${'x => '.repeat(deep)}x }`), code: 'E031' },
    { name: 'if expressions', text: moduleWith(`view v { ${'if c { '.repeat(deep)}1${' } else { 0 }'.repeat(deep)} }`), code: 'E031' },
    { name: 'match expressions', text: moduleWith(`view v { ${'match x { 1 => '.repeat(deep)}1${' }'.repeat(deep)} }`), code: 'E031' },
    { name: 'prefix operators', text: moduleWith(`view v { ${'- '.repeat(deep)}x }`), code: 'E031' },
    { name: 'block comments', text: `${'(* '.repeat(deep)}${'*) '.repeat(deep)}module M {}`, code: null },
    { name: 'a million operators', text: moduleWith(`view v returns amount { 1${' + 1'.repeat(1_000_000)} }`), code: null },
    { name: 'a million comparisons', text: moduleWith(`view v returns bool { 1${' < 1'.repeat(1_000_000)} }`), code: null },
    { name: 'a million calls', text: moduleWith(`view v { f${'()'.repeat(1_000_000)} }`), code: null },
    { name: 'a million fields', text: moduleWith(`view v { x${'.y'.repeat(1_000_000)} }`), code: null },
  ];
  for (const c of cases) {
    const uri = `file:///deep/${c.name.replaceAll(' ', '-')}.zl`;
    const published = session.nextPublish(uri);
    await session.open(uri, c.text);
    const params = await published;
    if (c.code) assert.ok(params.diagnostics.some((d) => d.code === c.code), `${c.name}: ${JSON.stringify(params.diagnostics[0])}`);
    // Navigation parses the text again and walks the tree.
    const symbols = await session.connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
    assert.ok(symbols === null || Array.isArray(symbols), c.name);
    const position = { line: 1, character: 200_000 };
    await session.connection.sendRequest('textDocument/hover', { textDocument: { uri }, position });
    await session.connection.sendRequest('textDocument/definition', { textDocument: { uri }, position });
    await session.connection.sendNotification('textDocument/didClose', { textDocument: { uri } });
  }
  t.diagnostic(`peak RSS after the deep documents: ${peakRssMiB(session).toFixed(0)} MiB`);
  assert.equal(await session.close(), 0);
  assert.equal(session.stderr, '');
});

test('lone surrogates in a document neither crash nor stall the server', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uri = 'file:///surrogates.zl';
  // JSON.stringify escapes lone surrogates (\ud800); such a message is refused as a whole.
  await session.open(uri, `module M { view v { "\ud800" } } -- \udfff`);
  await session.change(uri, [`module M { -- \udbff\udbff\n f: amount }`]);
  const published = session.nextPublish(uri);
  await session.change(uri, [unterminatedAt(4)], 9);
  assert.equal((await published).diagnostics[0].range.start.character, 4);
  assert.equal(await session.close(), 0);
});

test('malformed frames between valid ones are skipped', async (t) => {
  const session = new Session(t);
  await session.initialize();
  const uri = 'file:///frames.zl';
  await session.open(uri, moduleWith('f: amount\nview v returns amount { f }'));
  const raw = (text) => session.child.stdin.write(text);
  const framed = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  raw('Content-Length: -5\r\n\r\n');
  raw('Content-Length: 99999999999999999999\r\n\r\n');
  raw('Content-Length: 1e3\r\n\r\n');
  raw('Content-Type: application/json\r\n\r\n');
  raw(`X-Long: ${'a'.repeat(200_000)}\r\n\r\n`);
  raw(`${'b'.repeat(100_000)}\r\n\r\n`);
  raw(framed('{"jsonrpc":"2.0","method":'));
  raw(framed('[1, 2, 3]'));
  raw(framed('"just a string"'));
  raw(framed('{"jsonrpc":"1.0","id":41,"method":"shutdown"}'));
  raw(framed('{"jsonrpc":"2.0","id":{"a":1},"method":"textDocument/hover"}'));
  raw(framed('{"jsonrpc":"2.0","id":42,"method":"textDocument/hover","params":[1]}'));
  raw(framed('{"jsonrpc":"2.0","id":43,"method":"textDocument/hover","params":{"textDocument":{"uri":7}}}'));
  // Deeply nested JSON in every place a message can hold it.
  const nested = '['.repeat(100_000) + ']'.repeat(100_000);
  raw(framed(`{"jsonrpc":"2.0","id":44,"method":"textDocument/hover","params":${nested}}`));
  raw(framed(`{"jsonrpc":"2.0","method":"textDocument/didChange","params":${nested}}`));
  raw(framed(`{"jsonrpc":"2.0","id":45,"method":"workspace/unknown","params":${nested}}`));
  raw(framed(`{"jsonrpc":"2.0","id":46,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"${uri}"},"x":${nested}}}`));
  raw(framed(`{"jsonrpc":"2.0","id":${nested},"method":"shutdown"}`));
  raw(framed(`${'{"a":'.repeat(100_000)}1${'}'.repeat(100_000)}`));
  raw(framed('['.repeat(100_000)));
  raw('\r\n\r\n');
  // A valid request after all of it is answered from the stored document.
  const symbols = await session.connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
  assert.equal(symbols[0].name, 'M');
  assert.equal(await session.close(), 0);
  const answered = (id) => session.frames.find((f) => f.id === id);
  assert.equal(answered(41).error.code, -32600);
  assert.equal(answered(42).error.code, -32602);
  assert.equal(answered(43).error.code, -32602);
  assert.equal(answered(44).error.code, -32602);
  assert.equal(answered(45).error.code, -32601);
  assert.equal(answered(46).result[0].name, 'M');
  assert.equal(session.stderr, '');
});
