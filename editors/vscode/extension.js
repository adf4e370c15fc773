// Starts zerlinth-lsp for Zerlinth files and restarts it when its path setting changes.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function serverPath() {
  const configured = vscode.workspace.getConfiguration('zerlinth').get('server.path');
  return typeof configured === 'string' && configured.trim() !== '' ? configured.trim() : 'zerlinth-lsp';
}

async function start() {
  const command = serverPath();
  const serverOptions = { command, args: [], transport: TransportKind.stdio };
  const clientOptions = {
    documentSelector: [{ language: 'zerlinth' }],
    // The server takes no settings and reads no files; only its output channel is named.
    outputChannelName: 'Zerlinth',
  };
  client = new LanguageClient('zerlinth', 'Zerlinth', serverOptions, clientOptions);
  try {
    await client.start();
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    client = undefined;
    const choice = await vscode.window.showErrorMessage(
      `Zerlinth: the language server \`${command}\` could not be started (${reason}). ` +
        'Build it with `make run` or `make test` and set `zerlinth.server.path` to the absolute path of ' +
        '`build/bin/zerlinth-lsp`, or put `zerlinth-lsp` on PATH.',
      'Open Settings',
    );
    if (choice === 'Open Settings') {
      await vscode.commands.executeCommand('workbench.action.openSettings', 'zerlinth.server.path');
    }
  }
}

async function stop() {
  if (!client) return;
  const running = client;
  client = undefined;
  try {
    await running.stop();
  } catch {
    // A server that never started or already exited has nothing left to stop.
  }
}

async function activate(context) {
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (!event.affectsConfiguration('zerlinth.server.path')) return;
      await stop();
      await start();
    }),
  );
  await start();
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate };
