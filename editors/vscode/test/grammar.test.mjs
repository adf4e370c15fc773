import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { lexerKeywords, repositoryRoot, scopesOf, tokenize } from './grammar.mjs';

const has = (scopes, prefix) => scopes.some((scope) => scope.startsWith(prefix));

test('every example program is highlighted without an invalid scope', async () => {
  const directory = path.join(repositoryRoot, 'examples');
  const examples = fs.readdirSync(directory).filter((name) => name.endsWith('.zl'));
  assert.notEqual(examples.length, 0);
  for (const name of examples) {
    const tokens = await tokenize(fs.readFileSync(path.join(directory, name), 'utf8'));
    const invalid = tokens.filter((token) => has(token.scopes, 'invalid'));
    assert.deepEqual(invalid, [], name);
  }
});

test('every reserved word of the lexer is highlighted as one', async () => {
  const keywords = lexerKeywords();
  assert.ok(keywords.some(({ word }) => word === 'module'), 'the keyword table was not found in src/lexer/token.h');
  const reserved = ['keyword.', 'storage.', 'support.type.', 'constant.language.', 'variable.language.'];
  for (const { word, kind } of keywords) {
    const scopes = scopesOf(await tokenize(`x ${word} y`), word);
    assert.ok(reserved.some((prefix) => has(scopes, prefix)), `${word} (${kind}) is highlighted as ${scopes.join(' ')}`);
  }
});

test('block comments nest', async () => {
  const tokens = await tokenize('(* outer (* inner *) still comment *) after\n(* open\n(* two *)\nlines *) y');
  assert.ok(has(scopesOf(tokens, ' still comment '), 'comment.block'));
  assert.ok(!has(scopesOf(tokens, 'after'), 'comment'));
  assert.ok(has(scopesOf(tokens, 'lines '), 'comment.block'));
  assert.ok(!has(scopesOf(tokens, 'y'), 'comment'));
  assert.ok(has(scopesOf(await tokenize('x -- a line comment'), '-- a line comment'), 'comment.line'));
});

test('string escapes are marked, a bad one invalid', async () => {
  const cases = [
    ['\\n', 'constant.character.escape'],
    ['\\"', 'constant.character.escape'],
    ['\\\\', 'constant.character.escape'],
    ['\\u{1F600}', 'constant.character.escape'],
    ['\\u{+00e9}', 'constant.character.escape'],
    ['\\q', 'invalid.illegal.escape'],
    ['\\u{110000}', 'invalid.illegal.escape'],
    ['\\u{zz}', 'invalid.illegal.escape'],
    ['\\u1', 'invalid.illegal.escape'],
  ];
  for (const [escape, scope] of cases) {
    const tokens = await tokenize(`let s = "a${escape}b" + x`);
    const escaped = tokens.find((token) => token.text.startsWith(escape.slice(0, 2)) && has(token.scopes, 'string'));
    assert.ok(escaped && has(escaped.scopes, scope), `${escape}: ${JSON.stringify(tokens)}`);
    assert.ok(!has(scopesOf(tokens, 'x'), 'string'), `${escape} ended the string early or late`);
  }
});

test('a keyword after a dot is a member name', async () => {
  const tokens = await tokenize('let e = receipt.error + receipt.time\nerror Failed()');
  assert.ok(has(scopesOf(tokens, 'error'), 'variable.other.member'));
  assert.ok(!has(scopesOf(tokens, 'error'), 'storage'));
  assert.ok(has(scopesOf(tokens, 'time'), 'variable.other.member'));
  assert.ok(has(scopesOf(tokens, 'error', 1), 'storage.type'));
  // A range is not member access.
  assert.ok(has(scopesOf(await tokenize('for each i in 0..time {}'), 'time'), 'support.type'));
});

test('literals, annotations, principals and operators', async () => {
  const cases = [
    ['x = 0xff_AA', '0xff_AA', 'constant.numeric.hex'],
    ['x = 1_000', '1_000', 'constant.numeric.integer'],
    ['x = 30 days', '30 days', 'constant.numeric.duration'],
    ['x = 30days', '30days', 'constant.numeric.duration'],
    ['x = 1 week', '1 week', 'constant.numeric.duration'],
    ['@gas_budget(60000)', 'gas_budget', 'entity.name.function.decorator'],
    ['only owner', 'owner', 'variable.language.principal'],
    ['supply: 10 to deployer', 'deployer', 'variable.language.principal'],
    ['participants ++ [caller]', '++', 'keyword.operator'],
    ['x => y', '=>', 'keyword.operator'],
    ['a += 1', '+=', 'keyword.operator'],
    ['a && !b', '&&', 'keyword.operator'],
    ['balances: map<address, amount>', 'map', 'support.type'],
    ['action send(to: address)', 'send', 'entity.name.function'],
    ['public token Gold {', 'Gold', 'entity.name.type'],
    ['x = true', 'true', 'constant.language'],
    ['x ? y', '?', 'invalid.illegal'],
    ['x = \u0394', '\u0394', 'invalid.illegal'],
    ['// C comment', '// C comment', 'invalid.illegal'],
  ];
  for (const [source, text, scope] of cases) {
    const scopes = scopesOf(await tokenize(source), text);
    assert.ok(has(scopes, scope), `${text} in \`${source}\`: ${scopes.join(' ')}`);
  }
});
