// Loads the extension's TextMate grammar with the same engine VS Code uses.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import textmate from 'vscode-textmate';
import oniguruma from 'vscode-oniguruma';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));
export const extensionRoot = path.resolve(here, '..');
export const repositoryRoot = path.resolve(extensionRoot, '../..');

let grammarPromise;

// The grammar of source.zerlinth, loaded once.
export function loadGrammar() {
  grammarPromise ??= (async () => {
    const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
    const registry = new textmate.Registry({
      onigLib: Promise.resolve({
        createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
        createOnigString: (text) => new oniguruma.OnigString(text),
      }),
      loadGrammar: async (scopeName) => {
        if (scopeName !== 'source.zerlinth') return null;
        const file = path.join(extensionRoot, 'syntaxes/zerlinth.tmLanguage.json');
        return textmate.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
      },
    });
    return registry.loadGrammar('source.zerlinth');
  })();
  return grammarPromise;
}

// Every token of `text`: its line (from 0), its text and its scopes, outermost first.
export async function tokenize(text) {
  const grammar = await loadGrammar();
  const tokens = [];
  let stack = textmate.INITIAL;
  text.split(/\r?\n/).forEach((line, number) => {
    const result = grammar.tokenizeLine(line, stack);
    for (const token of result.tokens) {
      tokens.push({ line: number, text: line.slice(token.startIndex, token.endIndex), scopes: token.scopes });
    }
    stack = result.ruleStack;
  });
  return tokens;
}

// The scopes of the first token whose text is `text` (after `skip` earlier ones).
export function scopesOf(tokens, text, skip = 0) {
  const found = tokens.filter((token) => token.text === text)[skip];
  if (!found) throw new Error(`no token \`${text}\` in ${JSON.stringify(tokens.map((t) => t.text))}`);
  return found.scopes;
}

// The reserved words of the lexer, read from its keyword table.
export function lexerKeywords() {
  const header = fs.readFileSync(path.join(repositoryRoot, 'src/lexer/token.h'), 'utf8');
  const table = header.slice(header.indexOf('kKeywords'));
  return [...table.matchAll(/\{"([^"]+)", TokenKind::(\w+)\}/g)].map(([, word, kind]) => ({ word, kind }));
}
