// A real LSP client connected to build/bin/zerlinth-lsp over pipes.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import {
  createProtocolConnection,
  StreamMessageReader,
  StreamMessageWriter,
} from 'vscode-languageserver-protocol/node';

const here = path.dirname(fileURLToPath(import.meta.url));
export const serverPath = process.env.ZERLINTH_LSP ?? path.resolve(here, '../../build/bin/zerlinth-lsp');

export class Session {
  // `t` is the test context: a failing test must not leave the server running.
  constructor(t) {
    this.child = spawn(serverPath, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    t.after(() => {
      if (this.child.exitCode === null) this.child.kill();
    });
    this.stderr = '';
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    // The exit status, once the process has ended and everything it wrote has been read.
    const outputRead = new Promise((resolve) => this.child.stdout.on('close', resolve));
    const status = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    this.exited = Promise.all([status, outputRead]).then(([code]) => code);
    this.connection = createProtocolConnection(
      new StreamMessageReader(this.child.stdout),
      new StreamMessageWriter(this.child.stdin),
    );
    this.published = [];
    // Every frame the server wrote, parsed straight from its output: complete as soon as the
    // output closes, while the client library may still be dispatching.
    this.frames = [];
    let pending = Buffer.alloc(0);
    this.child.stdout.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      for (;;) {
        const headerEnd = pending.indexOf('\r\n\r\n');
        if (headerEnd < 0) return;
        const length = Number(/Content-Length: (\d+)/i.exec(pending.subarray(0, headerEnd).toString())[1]);
        if (pending.length < headerEnd + 4 + length) return;
        this.frames.push(JSON.parse(pending.subarray(headerEnd + 4, headerEnd + 4 + length).toString('utf8')));
        pending = pending.subarray(headerEnd + 4 + length);
      }
    });
    this.logs = [];
    this.waiters = [];
    this.connection.onNotification('textDocument/publishDiagnostics', (params) => {
      this.published.push(params);
      this.waiters = this.waiters.filter((w) => !w(params));
    });
    this.connection.onNotification('window/logMessage', (params) => this.logs.push(params));
    this.connection.listen();
  }

  // Resolves with the first publish (from now on) for `uri` that satisfies `accept`.
  nextPublish(uri, accept = () => true) {
    return new Promise((resolve) => {
      this.waiters.push((params) => {
        if (params.uri !== uri || !accept(params)) return false;
        resolve(params);
        return true;
      });
    });
  }

  async initialize() {
    const result = await this.connection.sendRequest('initialize', { processId: null, rootUri: null, capabilities: {} });
    await this.connection.sendNotification('initialized', {});
    return result;
  }

  open(uri, text) {
    return this.connection.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'zerlinth', version: 1, text },
    });
  }

  change(uri, texts, version = 2) {
    return this.connection.sendNotification('textDocument/didChange', {
      textDocument: { uri, version },
      contentChanges: texts.map((text) => ({ text })),
    });
  }

  // Ends the session politely and returns the exit status.
  async close() {
    await this.connection.sendRequest('shutdown');
    await this.connection.sendNotification('exit');
    const code = await this.exited;
    this.connection.dispose();
    return code;
  }
}
