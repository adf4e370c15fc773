// The extension's start-up against stand-ins for the editor and the client library: what
// it starts, what it says when that fails, and the manifest that wires it together.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import Module, { createRequire } from 'node:module';
import { extensionRoot } from './grammar.mjs';

const require = createRequire(import.meta.url);

// Loads extension.js with `vscode` and the client library replaced; `calls` records what
// the extension did with them.
function loadExtension({ configured, startFails = false }) {
  const calls = { clients: [], errors: [], started: 0, stopped: 0 };
  const vscode = {
    workspace: {
      getConfiguration: (section) => ({ get: (key) => (section === 'zerlinth' && key === 'server.path' ? configured : undefined) }),
      onDidChangeConfiguration: (listener) => {
        calls.onChange = listener;
        return { dispose() {} };
      },
    },
    window: {
      showErrorMessage: async (message) => {
        calls.errors.push(message);
        return undefined;
      },
    },
    commands: { executeCommand: async () => undefined },
  };
  class LanguageClient {
    constructor(id, name, serverOptions, clientOptions) {
      calls.clients.push({ id, name, serverOptions, clientOptions });
    }
    async start() {
      calls.started += 1;
      if (startFails) throw new Error('spawn /no/such/zerlinth-lsp ENOENT');
    }
    async stop() {
      calls.stopped += 1;
    }
  }
  const load = Module._load;
  Module._load = function (request, ...rest) {
    if (request === 'vscode') return vscode;
    if (request === 'vscode-languageclient/node') return { LanguageClient, TransportKind: { stdio: 0 } };
    return load.call(this, request, ...rest);
  };
  try {
    const file = path.join(extensionRoot, 'extension.js');
    delete require.cache[file];
    return { extension: require(file), calls };
  } finally {
    Module._load = load;
  }
}

const context = () => ({ subscriptions: [] });

test('starts zerlinth-lsp from PATH, or the configured server, for zerlinth documents', async () => {
  for (const [configured, command] of [[undefined, 'zerlinth-lsp'], ['  ', 'zerlinth-lsp'], ['/opt/z/zerlinth-lsp', '/opt/z/zerlinth-lsp']]) {
    const { extension, calls } = loadExtension({ configured });
    await extension.activate(context());
    assert.equal(calls.clients.length, 1);
    assert.equal(calls.clients[0].serverOptions.command, command);
    assert.deepEqual(calls.clients[0].clientOptions.documentSelector, [{ language: 'zerlinth' }]);
    assert.equal(calls.started, 1);
    assert.deepEqual(calls.errors, []);
  }
});

test('a server that cannot be started is reported with the setting to change', async () => {
  const { extension, calls } = loadExtension({ configured: '/no/such/zerlinth-lsp', startFails: true });
  await extension.activate(context());
  assert.equal(calls.errors.length, 1);
  assert.match(calls.errors[0], /`\/no\/such\/zerlinth-lsp` could not be started \(spawn .* ENOENT\)/);
  assert.match(calls.errors[0], /zerlinth\.server\.path/);
  await extension.deactivate();
});

test('changing the server path restarts the server', async () => {
  const { extension, calls } = loadExtension({ configured: 'zerlinth-lsp' });
  await extension.activate(context());
  await calls.onChange({ affectsConfiguration: (key) => key === 'editor.fontSize' });
  assert.equal(calls.clients.length, 1);
  await calls.onChange({ affectsConfiguration: (key) => key === 'zerlinth.server.path' });
  assert.equal(calls.stopped, 1);
  assert.equal(calls.clients.length, 2);
  await extension.deactivate();
  assert.equal(calls.stopped, 2);
});

test('the manifest registers the language, its grammar, configuration and setting', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(extensionRoot, 'package.json'), 'utf8'));
  const [language] = manifest.contributes.languages;
  assert.equal(language.id, 'zerlinth');
  assert.deepEqual(language.extensions, ['.zl']);
  const [grammar] = manifest.contributes.grammars;
  assert.equal(grammar.language, 'zerlinth');
  assert.ok(fs.existsSync(path.join(extensionRoot, grammar.path)));
  const configuration = JSON.parse(fs.readFileSync(path.join(extensionRoot, language.configuration), 'utf8'));
  assert.deepEqual(configuration.comments, { lineComment: '--', blockComment: ['(*', '*)'] });
  assert.equal(manifest.contributes.configuration.properties['zerlinth.server.path'].default, 'zerlinth-lsp');
  assert.ok(fs.existsSync(path.join(extensionRoot, manifest.main)));
  // Indentation after an opening brace, not after a closed one.
  const increase = new RegExp(configuration.indentationRules.increaseIndentPattern);
  assert.ok(increase.test('  action send(to: address) {'));
  assert.ok(!increase.test('  view v() returns amount { f }'));
});
