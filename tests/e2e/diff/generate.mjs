// Random well-typed programs and call sequences for the differential tests. A program is a
// small tree (fields, events, errors, actions with statement blocks, views) rendered to
// source text; expressions are rendered as they are generated, statements stay nodes so that
// the reducer can drop them. Everything here is a pure function of the seed.
//
// What the generator leaves out, and why:
// - list literals (`for each x in [a, b]`): code generation refuses them (E516 `ListGet`,
//   `StructNew`); loops walk list fields, which grow by `append`;
// - divisors the compiler can fold to zero (E519): a divisor is a parameter or a storage
//   read, or an expression plus one;
// - the same value appended twice in one action: the optimized build refuses it (E516
//   `StructNew`) where -O0 builds it;
// - `only <field>` without parentheses: an unresolved principal to the compiler (E421);
// - `return` in actions (E220); shifts; byte strings (`bytes`, `pq_key`); encrypted values
//   come with the `encrypted` option, below.
//
// Texts come with the `texts` option (off by default, and then every program is what it was
// without the option): text fields with and without an initialiser, maps keyed or valued by
// text, text parameters, locals, event and error members and view results, literals of 0 to
// 100 bytes with escapes and non-ASCII characters, `++`, `.len`, `==`, `!=` and `keccak`
// over texts and words. Lists of texts, indexing and `msg.data` are left out.
//
// Structs and lists come with the `structs` option (off by default, like texts): one or two
// struct declarations of two to four members (words, and with `texts` sometimes one text),
// struct fields, lists of words and of structs, maps of structs and maps of maps, and struct
// and list parameters. Actions write members in storage (`cfg.m = v`, `xs[i].m += v`,
// `m[k].m = v`; never of a local, which the compiler refuses with E430), append structs
// named member by member, copy whole values (`let o = xs[i]`) and write them back
// (`xs[j] = o`, `m[k] = cfg`), assign list literals to lists of words, delete fields, entries,
// elements and whole lists, and walk lists of structs; views return members, whole structs
// and whole lists. A struct member's text is kept at level 0, like a field's. Struct values
// are only ever names and storage reads (no struct in `if` expressions, events or errors).
//
// With `structs` and the `math` forms, amounts also come from `Math.sum`, `Math.avg` and
// `Math.median` of a list of amounts (a field, a parameter or a local), and the built-ins
// `min`, `max`, `abs`, `pow` and `sqrt` are written bare or as `Math.` methods.
//
// Choices come with the `choices` option (off by default): one or two fields that list a
// choice's values (`field st0: choice = ["Created", "two words"]`, names and texts only a
// literal spells), whose names are then the choice's type for fields with and without an
// initialiser, maps and lists of choice values, struct members, parameters (sent as a `uint8`,
// now and then past the last variant up to 2^256 - 1, which must revert), locals, event and
// error members and views (`returns st0`, and `returns choice` with a value whose type its
// form gives). Values are variants written as text, places, conditionals and `match`
// expressions; bools compare a choice value with a variant or another value (`==`, `!=`,
// either way round); `match` statements name every variant once, in a random order, each arm
// a block (sometimes empty) or one simple statement, and `match` expressions give values of
// every type. A bare variant literal only goes where the place gives the choice: a `let`, a
// scrutinee, a comparison and `returns choice` synthesise their type from the value, which is
// then never a bare literal, nor a conditional or `match` whose first arm that is not a
// literal is untyped. Left out: a literal appended to a list of choices or as a member of an
// appended struct (the type checker does not hold `append` values to the element type, and
// the compiler appends the text), maps keyed by a choice, `in`, and `choice` parameters
// written without a field's name (they have no values to name). A program holds at most
// eight `match`es, their arms two levels shallower than a conditional's, so that its code stays
// under the 24 KiB a contract may have.
//
// View calls come with the `viewCalls` option (off by default): the views are generated
// before the actions, and an expression or a `let` of an action or a later view may call one
// of them (so a view never reaches itself) with values of its parameters' types (an amount or
// duration as a divisor is, since the view may divide by it); a view whose result is a text is
// never called where the text is kept. A `returns choice` view is called from later views
// only. At most five calls a program: each is a copy of the view's code.
//
// `try_action { ... } catch _ { ... }` comes with the `tries` option (off by default), nested
// like any block; its body often fails (a `revert_with`, a checked operation), and then the
// interpreter puts storage, logs and locals back as they were and runs the handler. A body
// assigns no text, struct or list local of the action (those do not come back, E437), and
// no binding is named after `catch`.
//
// No text grows with the number of calls or loop iterations, so every call stays within the
// gas limit: each place that keeps a text has a level, 0 for fields and map values, 0 or 1
// for a local (fixed by its `let`). A value kept at level L copies texts of level at most L
// whole, and joins with `++` only literals, parameters and texts of level below L. So a field
// is never joined onto itself, directly or through locals, and every kept text stays within
// a few kilobytes. Where a text is only read (compared, measured, hashed, emitted, returned,
// used as a key), anything may be joined.
import { ALICE, BOB, CAROL, DEPLOYER } from '../evm/chain.mjs';

// sfc32: a small, fast generator with a 128-bit state.
export class Random {
  constructor(seed) {
    let s = BigInt.asUintN(64, BigInt(seed));
    const next = () => {
      s = BigInt.asUintN(64, s * 6364136223846793005n + 1442695040888963407n);
      return Number(s >> 32n) >>> 0;
    };
    this.a = next();
    this.b = next();
    this.c = next();
    this.d = next();
    for (let i = 0; i < 12; i++) this.u32();
  }

  u32() {
    const t = (((this.a + this.b) | 0) + this.d) | 0;
    this.d = (this.d + 1) | 0;
    this.a = this.b ^ (this.b >>> 9);
    this.b = (this.c + (this.c << 3)) | 0;
    this.c = (this.c << 21) | (this.c >>> 11);
    this.c = (this.c + t) | 0;
    return t >>> 0;
  }

  int(n) {
    return this.u32() % n;
  }

  chance(p) {
    return this.u32() / 4294967296 < p;
  }

  pick(items) {
    return items[this.int(items.length)];
  }

  word() {
    let w = 0n;
    for (let i = 0; i < 8; i++) w = (w << 32n) | BigInt(this.u32());
    return w;
  }
}

export const WORD_TYPES = ['amount', 'bool', 'address', 'hash', 'time', 'duration'];
// The type of the encrypted values of the `encrypted` option.
const SECRET = 'encrypted amount';
export const KEY_TYPES = ['address', 'amount', 'hash', 'bool'];
export const ABI_TYPES = { amount: 'uint256', time: 'uint256', duration: 'uint256', hash: 'bytes32', address: 'address', bool: 'bool', text: 'string',
  // A ciphertext handle.
  'encrypted amount': 'bytes32' };

const MAX = (1n << 256n) - 1n;
const U128 = (1n << 128n) - 1n;
export const START_TIME = 1_700_000_000n;
const ADDRESSES = [DEPLOYER, ALICE, BOB, CAROL];
const UNITS = ['seconds', 'minutes', 'hours', 'days', 'weeks'];

// A text of exactly n bytes: two-byte characters, then an ASCII letter when n is odd.
const textOfLength = (n) => 'é'.repeat(Math.floor(n / 2)) + (n % 2 ? 'z' : '');

// The texts programs spell as literals and calls send: empty, short, non-ASCII, with the
// characters a literal must escape, one that equals another padded with zeros, and around the
// 31/32-byte boundary of the storage layout.
const TEXTS = ['', 'a', 'ab', 'ab\u0000', 'héllo', '日本', 'say "hi"\n', 'tab\there\\', 'x'.repeat(31), 'y'.repeat(32), 'z'.repeat(33),
  textOfLength(64), textOfLength(65), 'w'.repeat(100)];

// The variants choices are made of: names, and texts with spaces, quotes and non-ASCII
// characters, which only a literal spells.
const CHOICE_NAMES = ['Created', 'Funded', 'Released', 'Refunded', 'Idle', 'A', 'b', 'Paused', 'two words', 'café', 'say "hi"', 'x'];

// A text as a source literal.
function textLiteral(text) {
  const escapes = { '"': '\\"', '\\': '\\\\', '\n': '\\n', '\t': '\\t' };
  const escape = (c) => escapes[c] ?? (c < ' ' ? `\\u{${c.codePointAt(0).toString(16)}}` : c);
  return `"${[...text].map(escape).join('')}"`;
}

// The call argument values worth trying for each type: zero, small numbers and the words
// next to 2^256, where checked arithmetic must revert.
function argument(rng, type, shapes = {}, choices = {}) {
  if (type.startsWith('[')) {
    const out = [];
    for (let k = rng.chance(0.2) ? 0 : 1 + rng.int(3); k > 0; k--) out.push(argument(rng, type.slice(1, -1), shapes, choices));
    return out;
  }
  if (Object.hasOwn(shapes, type)) return shapes[type].map((m) => argument(rng, m.type, shapes, choices));
  if (Object.hasOwn(choices, type)) return choiceArgument(rng, choices[type]);
  switch (type) {
    case SECRET:
      // Small, so that no encrypted sum wraps (see the encrypted values below).
      return BigInt(rng.int(rng.chance(0.5) ? 10 : 1000));
    case 'amount':
      if (rng.chance(0.7)) return BigInt(rng.int(rng.chance(0.5) ? 4 : 30));
      return rng.pick([0n, 1n, 2n, 3n, 5n, 7n, 10n, 100n, 255n, 1n << 64n, U128, 1n << 128n, 1n << 255n, MAX, MAX - 1n,
        BigInt(rng.int(1000)), BigInt(rng.int(20)), rng.word()]);
    case 'bool':
      return rng.chance(0.5) ? 1n : 0n;
    case 'address':
      return rng.chance(0.1) ? 0n : BigInt(rng.pick(ADDRESSES));
    case 'hash':
      return rng.pick([0n, 1n, 2n, rng.word(), MAX]);
    case 'time':
      return rng.pick([0n, START_TIME, START_TIME + BigInt(rng.int(100000)), START_TIME + BigInt(rng.int(1000000)), MAX, BigInt(rng.int(1000))]);
    case 'duration':
      return rng.pick([0n, 60n, 3600n, 86400n, BigInt(rng.int(100000)), BigInt(rng.int(100000)), BigInt(rng.int(100)), MAX, 1n << 255n]);
    case 'text':
      return rng.chance(0.8) ? rng.pick(TEXTS) : textOfLength(rng.pick([1, 31, 32, 33, 63, 64, 65, 300]));
    default:
      throw new Error(`no arguments of type ${type}`);
  }
}

// A choice of n values is sent as its variant's number, now and then as a number past the last
// one (up to 2^256 - 1), which must revert.
function choiceArgument(rng, n) {
  if (rng.chance(0.85)) return BigInt(rng.int(n));
  return rng.pick([BigInt(n), BigInt(n), BigInt(n + 1), 255n, 256n, 1n << 255n, MAX]);
}

// The canonical ABI type of a generated type: a word, a text, a choice (`uint8`), a struct (a
// tuple) or a list.
export function abiType(type, shapes = {}, choices = {}) {
  if (type.startsWith('[')) return `${abiType(type.slice(1, -1), shapes, choices)}[]`;
  if (Object.hasOwn(shapes, type)) return `(${shapes[type].map((m) => abiType(m.type, shapes, choices)).join(',')})`;
  if (Object.hasOwn(choices, type)) return 'uint8';
  return ABI_TYPES[type];
}

function hexLiteral(value, bytes) {
  return '0x' + value.toString(16).padStart(bytes * 2, '0');
}

// One program. The options switch families of forms off (for a restricted campaign), or texts,
// structs, choices and view calls on (`texts: true`, `structs`, `choices`, `viewCalls`).
export function generateProgram(seed, options = {}) {
  const rng = new Random(seed);
  const g = new Generator(rng, options);
  return g.program();
}

class Generator {
  constructor(rng, options) {
    this.rng = rng;
    this.without = new Set(options.without ?? []);
    this.names = 0;
    this.texts = options.texts ?? false;
    // The types of values, fields, parameters and members, and of map keys.
    this.types = this.texts ? [...WORD_TYPES, 'text'] : WORD_TYPES;
    this.keyTypes = this.texts ? [...KEY_TYPES, 'text'] : KEY_TYPES;
    this.structs = options.structs ?? false;
    this.encrypted = options.encrypted ?? false;
    this.choices = options.choices ?? false;
    this.tries = options.tries ?? false;
    // Choice name (the field that lists its values) -> its variants.
    this.variants = {};
    this.viewCalls = options.viewCalls ?? false;
    // Struct name -> its members [{ name, type }].
    this.shapes = {};
    // The level of the place a text being written is kept in (null for a value only read),
    // whether the leaf is inside a `++` operand, and the level the value has so far.
    this.keep = null;
    this.inConcat = false;
    this.usedLevel = 0;
  }

  // Families of forms a campaign can leave out: 'dead-code' (statements after a revert in the
  // same block), 'branch-assign' (assignments in a block to locals of an enclosing one),
  // 'negation', 'loops', 'guards', 'bitwise', 'slots' (`@slot` on fields), 'math' (`min`, `max`,
  // `abs`, `pow`, `sqrt`).
  allows(form) {
    return !this.without.has(form);
  }

  fresh(prefix) {
    return `${prefix}${this.names++}`;
  }

  program() {
    const r = this.rng;
    const p = { structs: [], fields: [], events: [], errors: [], actions: [], views: [] };
    this.p = p;
    if (this.choices) this.choiceDecls(p);
    if (this.structs) this.structDecls(p);
    const fieldCount = 1 + r.int(5);
    // An explicit slot now and then, away from the counted ones, for the layout rule.
    let lastSlot = 20;
    const slotted = () => (this.allows('slots') && r.chance(0.1) ? (lastSlot += 1 + r.int(5)) : undefined);
    for (let i = 0; i < fieldCount; i++) {
      const roll = r.int(10);
      if (roll < 5) {
        const type = r.pick(this.types);
        const f = { name: this.fresh('f'), kind: 'word', type, slot: slotted() };
        if (type !== 'time' && r.chance(0.5)) f.init = this.constant(type);
        p.fields.push(f);
      } else if (roll < 8) {
        p.fields.push({ name: this.fresh('m'), kind: 'map', key: r.pick(this.keyTypes), type: r.pick(this.types), slot: slotted() });
      } else {
        p.fields.push({ name: this.fresh('l'), kind: 'list', type: r.chance(0.6) ? 'amount' : r.pick(WORD_TYPES), slot: slotted() });
      }
    }
    if (this.structs) this.structFields(p);
    if (this.choices) this.choiceFields(p);
    // A field for each word type makes stores of locals of that type possible.
    for (const type of ['amount', 'bool']) {
      if (!p.fields.some((f) => f.kind === 'word' && f.type === type)) p.fields.push({ name: this.fresh('f'), kind: 'word', type });
    }
    if (this.texts) {
      // A text field, and most of the time a map keyed or valued by text.
      if (!p.fields.some((f) => f.kind === 'word' && f.type === 'text')) {
        p.fields.push({ name: this.fresh('f'), kind: 'word', type: 'text', init: r.chance(0.3) ? this.constant('text') : undefined });
      }
      if (!p.fields.some((f) => f.kind === 'map' && (f.key === 'text' || f.type === 'text')) && r.chance(0.8)) {
        const [key, type] = r.pick([['text', 'amount'], ['text', 'address'], ['address', 'text'], ['amount', 'text'], ['text', 'text']]);
        p.fields.push({ name: this.fresh('m'), kind: 'map', key, type });
      }
    }
    for (let i = r.int(3); i > 0; i--) {
      const args = [];
      for (let k = 1 + r.int(3); k > 0; k--) args.push({ name: this.fresh('e'), type: this.memberType(), indexed: r.chance(0.4) });
      // At most three indexed arguments fit in a log.
      let indexed = 0;
      for (const a of args) if (a.indexed && ++indexed > 3) a.indexed = false;
      p.events.push({ name: this.fresh('Ev'), args });
    }
    for (let i = r.int(3); i > 0; i--) {
      const fields = [];
      for (let k = r.int(3); k > 0; k--) fields.push({ name: this.fresh('x'), type: this.memberType() });
      p.errors.push({ name: this.fresh('Err'), fields });
    }
    this.p = p;
    // Views that actions and later views call come first.
    if (this.viewCalls) for (let i = r.int(4); i > 0; i--) p.views.push(this.view());
    for (let i = 1 + r.int(3); i > 0; i--) p.actions.push(this.action());
    if (!this.viewCalls) for (let i = r.int(3); i > 0; i--) p.views.push(this.view());
    if (this.encrypted) this.encryptedParts(p);
    return p;
  }

  // The type of an event argument or error member: a word or text, with choices now and then
  // a choice.
  memberType() {
    const r = this.rng;
    if (this.choices && r.chance(0.2)) return r.pick(Object.keys(this.variants));
    return r.pick(this.types);
  }

  // -- choices -----------------------------------------------------------------------------

  isChoice(type) {
    return Object.hasOwn(this.variants, type);
  }

  // One or two fields that list a choice's values; the field's name is the choice's type.
  // Variants are names, and now and then texts no identifier could spell.
  choiceDecls(p) {
    const r = this.rng;
    for (let i = 1 + r.int(2); i > 0; i--) {
      const name = this.fresh('st');
      const pool = [...CHOICE_NAMES];
      const variants = [];
      for (let k = 1 + r.int(5); k > 0; k--) variants.push(pool.splice(r.int(pool.length), 1)[0]);
      this.variants[name] = variants;
      p.fields.push({ name, kind: 'word', type: name, variants, keyword: r.chance(0.5) });
    }
  }

  // Fields of a choice (with and without an initialiser), a map and a list of one.
  choiceFields(p) {
    const r = this.rng;
    const names = Object.keys(this.variants);
    for (let k = r.int(3); k > 0; k--) {
      const type = r.pick(names);
      p.fields.push({ name: this.fresh('f'), kind: 'word', type, init: r.chance(0.5) ? this.choiceLiteral(type) : undefined });
    }
    if (r.chance(0.6)) p.fields.push({ name: this.fresh('m'), kind: 'map', key: r.pick(this.keyTypes), type: r.pick(names) });
    if (r.chance(0.3)) p.fields.push({ name: this.fresh('l'), kind: 'list', type: r.pick(names) });
  }

  choiceLiteral(type) {
    return textLiteral(this.rng.pick(this.variants[type]));
  }

  // The variants of a choice in a random order.
  shuffled(type) {
    const out = [...this.variants[type]];
    for (let i = out.length - 1; i > 0; i--) {
      const k = this.rng.int(i + 1);
      [out[i], out[k]] = [out[k], out[i]];
    }
    return out;
  }

  // A value of a choice. Where the place it goes to gives the choice (an assignment, an
  // argument, a result, a pattern's other side), any form will do, literals included. A
  // `typed` value is one whose own form says it is of the choice, for a `let`, a `match`
  // scrutinee, `==` and `returns choice`: never a bare literal, and a conditional or `match`
  // only when its first arm that is not a literal is typed itself.
  choiceExpr(scope, type, depth, preferLocals, typed) {
    const r = this.rng;
    if (depth <= 0 || r.chance(0.4)) return typed ? this.choiceLeaf(scope, type, preferLocals) : this.leaf(scope, type, preferLocals);
    if (r.chance(0.5)) return this.matchExpr(scope, type, depth, preferLocals, typed);
    const cond = this.expr(scope, 'bool', depth - 1, preferLocals);
    const any = () => this.choiceExpr(scope, type, depth - 1, preferLocals, false);
    const sure = () => this.choiceExpr(scope, type, depth - 1, preferLocals, true);
    if (!typed) return `(if ${cond} { ${any()} } else { ${any()} })`;
    if (r.chance(0.5)) return `(if ${cond} { ${this.choiceLiteral(type)} } else { ${sure()} })`;
    return `(if ${cond} { ${sure()} } else { ${any()} })`;
  }

  // A value of a choice read from a place: a local, a field, a map entry, a list element or a
  // struct member.
  choiceLeaf(scope, type, preferLocals) {
    const r = this.rng;
    const vars = this.visible(scope, type);
    if (vars.length && (preferLocals ? r.chance(0.75) : r.chance(0.45))) return r.pick(vars).name;
    const options = [];
    for (const f of this.p.fields) {
      if (f.kind === 'word' && f.type === type) options.push(() => f.name);
      if (f.kind === 'map' && f.type === type) options.push(() => `${f.name}[${this.leaf(scope, f.key, false)}]`);
      if (f.kind === 'list' && f.type === type && r.chance(0.2)) options.push(() => `${f.name}[${this.index(scope, f.name)}]`);
    }
    if (this.structs && r.chance(0.3)) {
      const read = this.memberRead(scope, type);
      if (read !== null) options.push(() => read);
    }
    return r.pick(options)();
  }

  // `match` as an expression of `type`, over a typed value of some choice; every variant has
  // one arm, in a random order.
  matchExpr(scope, type, depth, preferLocals, typed = false) {
    const r = this.rng;
    // Each arm is code of its own, and a view's at every call: past eight matches, or with
    // matches nested in scrutinees and arms, a program would soon outgrow the 24 KiB a
    // contract may have.
    this.matchCount = (this.matchCount ?? 0) + 1;
    if (this.matchCount > 8) return typed ? this.choiceLeaf(scope, type, preferLocals) : this.leaf(scope, type, preferLocals);
    const over = r.pick(Object.keys(this.variants));
    const scrutinee = this.choiceExpr(scope, over, Math.min(depth - 1, 1), preferLocals, true);
    const patterns = this.shuffled(over);
    depth--;
    // Typed: literals up to a typed arm, which fixes the type (the last arm at the latest);
    // past it any form, checked against it.
    let fixed = !typed;
    const arms = patterns.map((v, k) => {
      let result;
      if (fixed) {
        result = typed && r.chance(0.7) ? this.choiceLiteral(type) : this.expr(scope, type, depth - 1, preferLocals);
      } else if (k + 1 < patterns.length && r.chance(0.4)) {
        result = this.choiceLiteral(type);
      } else {
        result = this.choiceExpr(scope, type, depth - 1, preferLocals, true);
        fixed = true;
      }
      return `${textLiteral(v)} => ${result}`;
    });
    return `(match ${scrutinee} { ${arms.join(', ')} })`;
  }

  // A comparison of a choice value with a variant or another value of the same choice.
  choiceComparison(scope, depth, preferLocals) {
    const r = this.rng;
    const type = r.pick(Object.keys(this.variants));
    const left = this.choiceExpr(scope, type, depth - 1, preferLocals, true);
    const right = r.chance(0.6) ? this.choiceLiteral(type) : this.choiceExpr(scope, type, depth - 1, preferLocals, true);
    const op = r.pick(['==', '!=']);
    return r.chance(0.3) ? `(${right} ${op} ${left})` : `(${left} ${op} ${right})`;
  }

  // `match` as a statement: each arm a block (sometimes empty) or one simple statement.
  matchStatement(scope) {
    const r = this.rng;
    // Matches as statements count against the same budget as expressions (see `matchExpr`).
    this.matchCount = (this.matchCount ?? 0) + 1;
    if (this.matchCount > 8) return this.ifStatement(scope);
    const over = r.pick(Object.keys(this.variants));
    const scrutinee = this.choiceExpr(scope, over, 2, true, true);
    const arms = this.shuffled(over).map((v) => {
      if (r.chance(0.15)) return { pattern: textLiteral(v), body: [], single: false };
      if (r.chance(0.4)) {
        scope.vars.push([]);
        scope.depth++;
        const roll = r.int(10);
        let s = null;
        if (roll < 5) s = this.assignLocal(scope);
        else if (roll < 7) s = this.assignStorage(scope);
        else if (roll < 8 && scope.depth > 0) s = this.revert(scope);
        s ??= this.store(scope);
        scope.depth--;
        scope.vars.pop();
        if (s.k !== 'if' && s.k !== 'for' && s.k !== 'match' && s.k !== 'let') return { pattern: textLiteral(v), body: [s], single: true };
        return { pattern: textLiteral(v), body: [s], single: false };
      }
      return { pattern: textLiteral(v), body: this.block(scope), single: false };
    });
    return { k: 'match', scrutinee, arms };
  }

  // -- structs -----------------------------------------------------------------------------

  isStruct(type) {
    return Object.hasOwn(this.shapes, type);
  }

  structDecls(p) {
    const r = this.rng;
    for (let i = 1 + r.int(2); i > 0; i--) {
      const name = this.fresh('S');
      const members = [];
      let text = false;
      for (let k = 2 + r.int(3); k > 0; k--) {
        let type = r.pick(WORD_TYPES);
        if (this.texts && !text && r.chance(0.3)) type = text = 'text';
        if (this.choices && r.chance(0.15)) type = r.pick(Object.keys(this.variants));
        members.push({ name: this.fresh('s'), type });
      }
      p.structs.push({ name, members });
      this.shapes[name] = members;
    }
  }

  // A struct field, a list of structs, a map of structs and a map of maps, each most of the
  // time; at least one of them.
  structFields(p) {
    const r = this.rng;
    const names = Object.keys(this.shapes);
    const added = () => p.fields.length;
    const before = added();
    if (r.chance(0.6)) p.fields.push({ name: this.fresh('c'), kind: 'word', type: r.pick(names) });
    if (r.chance(0.7)) p.fields.push({ name: this.fresh('l'), kind: 'list', type: r.pick(names) });
    if (r.chance(0.5)) p.fields.push({ name: this.fresh('m'), kind: 'map', key: r.pick(this.keyTypes), type: r.pick(names) });
    if (r.chance(0.5)) p.fields.push({ name: this.fresh('mm'), kind: 'map2', key: r.pick(this.keyTypes), key2: r.pick(KEY_TYPES), type: r.pick(WORD_TYPES) });
    if (added() === before) p.fields.push({ name: this.fresh('l'), kind: 'list', type: r.pick(names) });
  }

  // Places in storage and locals that hold a struct, as [text, struct name, list walked or
  // null]: a struct field, a map entry, a list element, a local or loop variable.
  structPlaces(scope, forWrite) {
    const out = [];
    for (const f of this.p.fields) {
      if (!this.isStruct(f.type)) continue;
      if (f.kind === 'word') out.push(() => [f.name, f.type]);
      if (f.kind === 'map') out.push(() => [`${f.name}[${this.leaf(scope, f.key, false)}]`, f.type]);
      if (f.kind === 'list' && !(forWrite && scope.loops.includes(f.name))) out.push(() => [`${f.name}[${this.index(scope, f.name)}]`, f.type]);
    }
    for (const level of scope.vars) {
      for (const v of level) {
        // A member of a local is never written: the compiler refuses it (E430).
        if (this.isStruct(v.type) && !forWrite) out.push(() => [v.name, v.type]);
        const element = v.type.startsWith('[') ? v.type.slice(1, -1) : null;
        if (!forWrite && this.isStruct(element)) out.push(() => [`${v.name}[${this.index(scope, v.name)}]`, element]);
      }
    }
    return out;
  }

  // An index into a list: mostly one that is in range once the list has grown a little.
  index(scope, list) {
    const r = this.rng;
    if (r.chance(0.3)) return `(${list}.len - 1)`;
    return this.leaf(scope, 'amount', false);
  }

  // `place.member`, for reading a member of the given type (null when no place has one).
  memberRead(scope, type) {
    // Indexes and keys inside a member read are leaves without member reads of their own.
    if (this.reading) return null;
    this.reading = true;
    try {
      return this.memberReadOnce(scope, type);
    } finally {
      this.reading = false;
    }
  }

  memberReadOnce(scope, type) {
    const options = [];
    for (const place of this.structPlaces(scope, false)) {
      options.push(() => {
        const [text, struct] = place();
        const members = this.shapes[struct].filter((m) => m.type === type);
        return members.length ? `${text}.${this.rng.pick(members).name}` : null;
      });
    }
    for (let tries = 0; tries < 3 && options.length; tries++) {
      const read = this.rng.pick(options)();
      if (read !== null) return read;
    }
    return null;
  }

  // A member write (`place.member op value`) or a whole write of a struct place.
  structWrite(scope) {
    const r = this.rng;
    const places = this.structPlaces(scope, true);
    if (!places.length) return null;
    const [text, struct] = r.pick(places)();
    if (r.chance(0.25)) return { k: 'assign', target: text, op: '=', expr: this.structValue(scope, struct) };
    const m = r.pick(this.shapes[struct]);
    return this.assignment(`${text}.${m.name}`, m.type, scope);
  }

  // A whole struct value: a name or a storage read of the struct type (copied).
  structValue(scope, struct) {
    const places = this.structPlaces(scope, false).map((p) => p()).filter(([, s]) => s === struct);
    return places.length ? this.rng.pick(places)[0] : null;
  }

  structStatement(scope) {
    const r = this.rng;
    const roll = r.int(10);
    if (roll < 3) return this.structWrite(scope);
    if (roll < 5) {
      // A copy of a whole value into a local.
      const names = Object.keys(this.shapes);
      const struct = r.pick(names);
      const value = this.structValue(scope, struct);
      if (value === null) return null;
      const s = { k: 'let', name: this.fresh('o'), expr: value };
      this.declare(scope, { name: s.name, type: struct, mutable: true });
      return s;
    }
    if (roll < 6) return this.deletion(scope);
    if (roll < 7) {
      // A list literal replaces a list of words.
      const lists = this.p.fields.filter((f) => f.kind === 'list' && !scope.loops.includes(f.name));
      if (!lists.length) return null;
      const f = r.pick(lists);
      const same = this.visible(scope, `[${f.type}]`);
      if (same.length && r.chance(0.6)) return { k: 'assign', target: f.name, op: '=', expr: r.pick(same).name };
      if (this.isStruct(f.type)) return null;
      const items = [];
      for (let k = 1 + r.int(3); k > 0; k--) items.push(this.expr(scope, f.type, 1, true));
      return { k: 'assign', target: f.name, op: '=', expr: `[${items.join(', ')}]` };
    }
    // Lists of structs grow here most of all, so that their elements are there to be read.
    const lists = this.p.fields.filter((f) => f.kind === 'list' && this.isStruct(f.type) && !scope.loops.includes(f.name));
    return lists.length ? this.appendTo(scope, r.pick(lists)) : this.append(scope);
  }

  deletion(scope) {
    const r = this.rng;
    const options = [];
    for (const f of this.p.fields) {
      const walked = scope.loops.includes(f.name);
      if (f.kind === 'word' && this.isStruct(f.type)) options.push(() => f.name, () => `${f.name}.${r.pick(this.shapes[f.type]).name}`);
      if (f.kind === 'map') options.push(() => `${f.name}[${this.leaf(scope, f.key, false)}]`);
      if (f.kind === 'map2') options.push(() => `${f.name}[${this.leaf(scope, f.key, false)}][${this.leaf(scope, f.key2, false)}]`);
      if (f.kind === 'list' && !walked) options.push(() => f.name);
    }
    if (!options.length) return null;
    return { k: 'delete', text: `delete ${r.pick(options)()}` };
  }

  params() {
    const out = [];
    for (let k = this.rng.int(4); k > 0; k--) out.push({ name: this.fresh('p'), type: this.paramType() });
    return out;
  }

  // With structs, now and then a struct, a list of words or a list of structs.
  paramType() {
    const r = this.rng;
    if (this.choices && r.chance(0.15)) {
      const choice = r.pick(Object.keys(this.variants));
      return this.structs && r.chance(0.2) ? `[${choice}]` : choice;
    }
    if (this.structs && r.chance(0.2)) {
      const struct = r.pick(Object.keys(this.shapes));
      return r.pick([struct, struct, '[amount]', `[${r.pick(WORD_TYPES)}]`, `[${struct}]`]);
    }
    return r.pick(this.types);
  }

  guards(scope) {
    const out = [];
    const r = this.rng;
    for (let k = r.chance(0.2) && this.allows('guards') ? 1 + r.int(2) : 0; k > 0; k--) {
      const roll = r.int(4);
      const owners = this.p.fields.filter((f) => f.kind === 'word' && f.type === 'address');
      // A bare field name after `only` is an unresolved principal to the compiler (warning
      // E421, every call reverts); in parentheses it is the address the field holds.
      if (roll === 0 && owners.length && r.chance(0.5)) out.push(`only (${r.pick(owners).name})`);
      else if (roll === 0) out.push('only deployer');
      else if (roll === 1) out.push(`given ${this.expr(scope, 'bool', 2)}`);
      else out.push(`when ${this.expr(scope, 'bool', 2)}`);
    }
    return out;
  }

  action() {
    this.appended = new Set();
    const params = this.params();
    const scope = { vars: [params.map((p) => ({ ...p, mutable: false, param: true }))], depth: 0, loops: [] };
    const guards = this.guards(scope);
    const body = [];
    // Locals declared up front and assigned in branches below are the values that must
    // survive the joins.
    for (let k = 1 + this.rng.int(3); k > 0; k--) body.push(this.let(scope));
    for (let k = 1 + this.rng.int(4); k > 0; k--) body.push(this.statement(scope));
    for (let k = 1 + this.rng.int(2); k > 0; k--) body.push(this.store(scope));
    return { name: this.fresh('act'), params, guards, body };
  }

  view() {
    this.inView = true;
    try {
      return this.viewOnce();
    } finally {
      this.inView = false;
    }
  }

  viewOnce() {
    const params = this.params();
    const scope = { vars: [params.map((p) => ({ ...p, mutable: false, param: true }))], depth: 0, loops: [] };
    if (this.choices && this.rng.chance(0.3)) return this.choiceView(params, scope);
    if (this.structs && this.rng.chance(0.4)) {
      const guards = this.guards(scope);
      const r = this.rng;
      const lists = this.p.fields.filter((f) => f.kind === 'list');
      const names = Object.keys(this.shapes);
      if (lists.length && r.chance(0.4)) {
        const f = r.pick(lists);
        return { name: this.fresh('get'), params, ret: `[${f.type}]`, guards, body: f.name };
      }
      if (r.chance(0.15)) {
        const items = [];
        for (let k = r.int(4); k >= 0; k--) items.push(this.expr(scope, 'amount', 2));
        return { name: this.fresh('get'), params, ret: '[amount]', guards, body: `[${items.join(', ')}]` };
      }
      const struct = r.pick(names);
      const body = this.structValue(scope, struct);
      if (body !== null) return { name: this.fresh('get'), params, ret: struct, guards, body };
    }
    const ret = this.rng.pick(this.types);
    const guards = this.guards(scope);
    return { name: this.fresh('get'), params, ret, guards, body: this.expr(scope, ret, 3) };
  }

  // A view of a choice: `returns st` with any value of it, or `returns choice` with a typed one.
  choiceView(params, scope) {
    const r = this.rng;
    const guards = this.guards(scope);
    const type = r.pick(Object.keys(this.variants));
    if (r.chance(0.3)) return { name: this.fresh('get'), params, ret: 'choice', of: type, guards, body: this.choiceExpr(scope, type, 3, false, true) };
    return { name: this.fresh('get'), params, ret: type, guards, body: this.choiceExpr(scope, type, 3, false, false) };
  }

  // A call of a view declared before (so never a cycle) that returns `type`; null when none does.
  // Its arguments are values of its parameters' types; a struct argument is a storage read or
  // a local. A view's text result may hold any field, so it is never kept.
  viewCall(scope, type, depth, preferLocals, view = null) {
    const r = this.rng;
    if (type === 'text' && this.keep !== null) return null;
    // The type checker gives a call of a `returns choice` view the choice of its body only once
    // it has checked that body: a call in an action, checked before the views, would not type.
    const callable = (v) => !v.of || this.inView;
    const views = (view ? [view] : this.p.views.filter((v) => (v.of ?? v.ret) === type)).filter(callable);
    // Every call is a copy of the view's code.
    if (!views.length || (this.viewCallCount = (this.viewCallCount ?? 0) + 1) > 5) return null;
    const v = r.pick(views);
    const args = [];
    for (const x of v.params) {
      // The view may divide by an amount or duration parameter, and its code is compiled into
      // the caller: such an argument is a divisor too, so that it never folds to zero (E519).
      const divides = x.type === 'amount' || x.type === 'duration';
      const arg = this.isStruct(x.type) ? this.structValue(scope, x.type)
        : x.type.startsWith('[') ? this.listValue(scope, x.type)
          : divides ? this.divisor(scope, x.type, depth - 1, preferLocals) : this.expr(scope, x.type, depth - 1, preferLocals);
      if (arg === null) return null;
      args.push(arg);
    }
    return `${v.name}(${args.join(', ')})`;
  }

  // A whole list of the given type: a field, a local or parameter; null when none is there.
  listValue(scope, type) {
    const options = this.visible(scope, type).map((v) => v.name);
    for (const f of this.p.fields) if (f.kind === 'list' && `[${f.type}]` === type) options.push(f.name);
    return options.length ? this.rng.pick(options) : null;
  }

  // `Math.sum`, `Math.avg` or `Math.median` of a list of amounts; null when there is none.
  listStatistic(scope) {
    const list = this.listValue(scope, '[amount]');
    if (list === null) return null;
    return `Math.${this.rng.pick(['sum', 'avg', 'median'])}(${list})`;
  }

  // -- statements --------------------------------------------------------------------------

  visible(scope, type, mutableOnly = false) {
    const out = [];
    for (const level of scope.vars) for (const v of level) if (v.type === type && (!mutableOnly || v.mutable)) out.push(v);
    return out;
  }

  declare(scope, v) {
    scope.vars[scope.vars.length - 1].push(v);
  }

  let(scope) {
    if (this.viewCalls && this.rng.chance(0.25)) {
      // The result of a view, kept in a local.
      const view = this.rng.pick([...this.p.views.filter((v) => !v.ret.startsWith('[') && !this.isStruct(v.ret)), null]);
      const type = view?.of ?? view?.ret;
      const call = view ? this.viewCall(scope, type, 2, false, view) : null;
      if (call !== null) {
        const s = { k: 'let', name: this.fresh('v'), expr: call };
        this.declare(scope, { name: s.name, type, mutable: true, level: type === 'text' ? 1 : undefined });
        return s;
      }
    }
    if (this.choices && this.rng.chance(0.15)) {
      const type = this.rng.pick(Object.keys(this.variants));
      const s = { k: 'let', name: this.fresh('v'), expr: this.choiceExpr(scope, type, 2, false, true) };
      this.declare(scope, { name: s.name, type, mutable: true });
      return s;
    }
    const type = this.rng.pick(this.types);
    const s = { k: 'let', name: this.fresh('v'), expr: this.value(scope, type, 2, false, 1) };
    this.declare(scope, { name: s.name, type, mutable: true, level: type === 'text' ? this.usedLevel : undefined });
    return s;
  }

  block(scope, extra = []) {
    scope.vars.push(extra);
    scope.depth++;
    const out = [];
    for (let k = this.statements < 18 ? 1 + this.rng.int(3) : 1; k > 0; k--) {
      const s = this.statement(scope);
      out.push(s);
      // Statements after a revert in the same block never run.
      if (s.k === 'revert' && !this.allows('dead-code')) break;
      if (s.k === 'revert' && this.rng.chance(0.3)) out.push(this.statement(scope));
    }
    scope.depth--;
    scope.vars.pop();
    return out;
  }

  // An assignment whose value reaches storage, or an event: what makes a local observable.
  store(scope) {
    const r = this.rng;
    const fields = this.p.fields.filter((f) => f.kind === 'word');
    if (this.p.events.length && r.chance(0.25)) return this.emit(scope);
    const f = r.pick(fields);
    return { k: 'assign', target: f.name, op: '=', expr: this.value(scope, f.type, 1, true) };
  }

  emit(scope) {
    const e = this.rng.pick(this.p.events);
    return { k: 'emit', text: `emit ${e.name}(${e.args.map((a) => this.expr(scope, a.type, 1, true)).join(', ')})` };
  }

  statement(scope) {
    const r = this.rng;
    // Programs stay small: past the budget, no more nested blocks.
    this.statements = (this.statements ?? 0) + 1;
    const nested = scope.depth < 3 && this.statements < 18;
    const roll = r.int(100);
    if (this.structs && r.chance(0.3)) {
      const s = this.structStatement(scope);
      if (s) return s;
    }
    if (this.choices && nested && r.chance(0.12)) return this.matchStatement(scope);
    if (this.tries && nested && r.chance(0.1)) return this.tryStatement(scope);
    if (roll < 12) return this.let(scope);
    if (roll < 38) return this.assignLocal(scope) ?? this.store(scope);
    if (roll < 50) return this.assignStorage(scope);
    if (roll < 68 && nested) return this.ifStatement(scope);
    if (roll < 75 && nested && this.allows('loops')) return this.forStatement(scope);
    if (roll < 78) return this.append(scope) ?? this.store(scope);
    if (roll < 80) return this.store(scope);
    if (roll < 85 && this.p.events.length) return this.emit(scope);
    if (roll < 93 && scope.depth > 0) return this.revert(scope);
    return this.assignLocal(scope) ?? this.store(scope);
  }

  assignLocal(scope) {
    const r = this.rng;
    const candidates = [];
    const levels = this.allows('branch-assign') ? scope.vars : scope.vars.slice(-1);
    for (const level of levels) for (const v of level) if (v.mutable) candidates.push(v);
    if (!candidates.length) return null;
    const v = r.pick(candidates);
    return this.assignment(v.name, v.type, scope, undefined, v.level ?? 0);
  }

  // `target op value`: a time moves by a duration; the other operators keep the type.
  assignment(target, type, scope, op = this.assignOp(type), level = 0) {
    const valueType = type === 'time' && op !== '=' ? 'duration' : type;
    const divides = op === '/=' || op === '%=';
    return { k: 'assign', target, op, expr: divides ? this.divisor(scope, valueType, 2, true) : this.value(scope, valueType, 2, true, level) };
  }

  assignOp(type) {
    const r = this.rng;
    if (r.chance(0.5)) return '=';
    if (type === 'amount') return r.pick(['+=', '-=', '*=', '/=', '%=']);
    if (type === 'duration') return r.pick(['+=', '-=']);
    if (type === 'time') return r.pick(['+=', '-=']);
    return '=';
  }

  assignStorage(scope) {
    const r = this.rng;
    const f = r.pick(this.p.fields);
    if (this.isStruct(f.type) && (f.kind !== 'list' || r.chance(0.5))) return this.structWrite(scope) ?? this.store(scope);
    if (f.kind === 'map2') return this.assignment(`${f.name}[${this.expr(scope, f.key, 1)}][${this.expr(scope, f.key2, 1)}]`, f.type, scope);
    if (f.kind === 'word') return this.assignment(f.name, f.type, scope);
    if (f.kind === 'map') return this.assignment(`${f.name}[${this.expr(scope, f.key, 1)}]`, f.type, scope);
    if (scope.loops.includes(f.name) || r.chance(0.7)) return this.append(scope) ?? this.store(scope);
    return this.assignment(`${f.name}[${this.expr(scope, 'amount', 1)}]`, f.type, scope);
  }

  append(scope) {
    const lists = this.p.fields.filter((f) => f.kind === 'list' && !scope.loops.includes(f.name));
    if (!lists.length) return null;
    return this.appendTo(scope, this.rng.pick(lists));
  }

  appendTo(scope, list) {
    // With structs, nothing is appended inside a loop: two loops that each append to the list
    // the other walks double both lists on every call, and the calls soon run out of gas,
    // which the interpreter does not count.
    if (this.structs && scope.loops.length) return null;
    // The optimizer merges two appends of the same value into one struct value, which code
    // generation then refuses (E516), so an action never appends the same text twice.
    for (let tries = 0; tries < 4; tries++) {
      const value = this.isStruct(list.type)
        ? this.shapes[list.type].map((m) => `${m.name}: ${this.appendValue(scope, m.type)}`).join(', ')
        : `value: ${this.appendValue(scope, list.type)}`;
      if (this.appended.has(value)) continue;
      this.appended.add(value);
      return { k: 'append', text: `append ${list.name} { ${value} }` };
    }
    return null;
  }

  // A value `append` names. The type checker does not hold it to the element's type, so a value
  // of a choice is a typed one: a bare literal would be appended as a text.
  appendValue(scope, type) {
    return this.isChoice(type) ? this.choiceExpr(scope, type, 2, true, true) : this.value(scope, type, 2, true);
  }

  ifStatement(scope) {
    const r = this.rng;
    const s = { k: 'if', cond: this.expr(scope, 'bool', 2, true), then: this.block(scope), elifs: [], else: null };
    for (let k = r.chance(0.3) ? 1 + r.int(2) : 0; k > 0; k--) s.elifs.push([this.expr(scope, 'bool', 2, true), this.block(scope)]);
    if (r.chance(0.6)) s.else = this.block(scope);
    return s;
  }

  // `try_action { body } catch _ { handler }`. What the body assigns comes back as words, so
  // the action's texts, structs and lists are not assigned in it (E437).
  tryStatement(scope) {
    const frozen = [];
    for (const level of scope.vars) {
      for (const v of level) {
        if (v.mutable && (v.type === 'text' || this.isStruct(v.type) || v.type.startsWith('['))) {
          v.mutable = false;
          frozen.push(v);
        }
      }
    }
    const body = this.block(scope);
    for (const v of frozen) v.mutable = true;
    return { k: 'try', body, handler: this.block(scope) };
  }

  forStatement(scope) {
    const lists = this.p.fields.filter((f) => f.kind === 'list');
    if (!lists.length) return this.ifStatement(scope);
    const name = this.fresh('it');
    const list = this.rng.pick(lists);
    scope.loops.push(list.name);
    const body = this.block(scope, [{ name, type: list.type, mutable: false }]);
    scope.loops.pop();
    return { k: 'for', var: name, iter: list.name, body };
  }

  revert(scope) {
    if (!this.p.errors.length) return this.store(scope);
    const e = this.rng.pick(this.p.errors);
    const args = e.fields.map((f) => this.expr(scope, f.type, 1, true));
    return { k: 'revert', text: args.length ? `revert_with ${e.name}(${args.join(', ')})` : `revert_with ${e.name}` };
  }

  // -- expressions -------------------------------------------------------------------------

  constant(type) {
    const r = this.rng;
    switch (type) {
      case 'amount':
        return r.pick(['0', '1', '2', '3', '7', '10', '100', `${U128}`, `${BigInt(r.int(1000))}`]);
      case 'bool':
        return r.pick(['true', 'false']);
      case 'address':
        return hexLiteral(BigInt(r.pick(ADDRESSES)), 20);
      case 'hash':
        return hexLiteral(r.pick([1n, 2n, r.word()]), 32);
      case 'time':
        return null;
      case 'duration':
        return `${r.int(10)} ${r.pick(UNITS)}`;
      case 'text':
        return textLiteral(r.pick(TEXTS));
      default:
        if (this.isChoice(type)) return this.choiceLiteral(type);
        throw new Error(type);
    }
  }

  // A value kept in a place of the given level (a text's level is `usedLevel` afterwards).
  value(scope, type, depth, preferLocals = false, level = 0) {
    if (type !== 'text') return this.expr(scope, type, depth, preferLocals);
    this.keep = level;
    this.usedLevel = 0;
    try {
      return this.expr(scope, type, depth, preferLocals);
    } finally {
      this.keep = null;
    }
  }

  // A text leaf of a kept value: a literal or a parameter (level 0 anywhere), or a local,
  // field or map value whose level the place allows (one more inside `++`).
  keptText(scope) {
    const r = this.rng;
    const limit = this.inConcat ? this.keep - 1 : this.keep;
    const params = this.visible(scope, 'text').filter((v) => v.param);
    if (limit < 0) return params.length && r.chance(0.5) ? r.pick(params).name : this.constant('text');
    const places = this.visible(scope, 'text').filter((v) => !v.param && v.level <= limit).map((v) => [v.level, () => v.name]);
    for (const f of this.p.fields) {
      if (f.kind === 'word' && f.type === 'text') places.push([0, () => f.name]);
      if (f.kind === 'map' && f.type === 'text') places.push([0, () => `${f.name}[${this.leaf(scope, f.key, false)}]`]);
    }
    if (this.structs) {
      const read = this.memberRead(scope, 'text');
      if (read !== null) places.push([0, () => read]);
    }
    if (places.length && r.chance(0.6)) {
      const [level, text] = r.pick(places);
      this.usedLevel = Math.max(this.usedLevel, level + (this.inConcat ? 1 : 0));
      return text();
    }
    return params.length && r.chance(0.5) ? r.pick(params).name : this.constant('text');
  }

  // A leaf of the given type: a variable, a field, a map entry, a literal or a built-in.
  leaf(scope, type, preferLocals) {
    const r = this.rng;
    if (type === 'text' && this.keep !== null) return this.keptText(scope);
    const vars = this.visible(scope, type);
    if (vars.length && (preferLocals ? r.chance(0.75) : r.chance(0.45))) return r.pick(vars).name;
    const options = [];
    for (const f of this.p.fields) {
      if (f.kind === 'word' && f.type === type) options.push(() => f.name);
      if (f.kind === 'map' && f.type === type) options.push(() => `${f.name}[${this.leaf(scope, f.key, false)}]`);
      if (f.kind === 'list' && f.type === type && r.chance(0.1)) options.push(() => `${f.name}[${this.leaf(scope, 'amount', false)}]`);
      if (f.kind === 'list' && type === 'amount') options.push(() => `${f.name}.len`);
    }
    if (this.structs) {
      for (const level of scope.vars) {
        for (const v of level) {
          if (v.type === `[${type}]`) options.push(() => `${v.name}[${this.leaf(scope, 'amount', false)}]`);
          if (v.type.startsWith('[') && type === 'amount') options.push(() => `${v.name}.len`);
        }
      }
      for (const f of this.p.fields) {
        if (f.kind === 'map2' && f.type === type) options.push(() => `${f.name}[${this.leaf(scope, f.key, false)}][${this.leaf(scope, f.key2, false)}]`);
      }
      if (!this.isStruct(type) && r.chance(0.5)) {
        const read = this.memberRead(scope, type);
        if (read !== null) options.push(() => read);
      }
    }
    const c = this.isStruct(type) ? null : this.constant(type);
    if (c !== null) options.push(() => c, () => this.constant(type));
    if (type === 'address') options.push(() => 'caller', () => 'deployer', () => r.pick(['msg.sender', 'zero_address']));
    if (type === 'time') options.push(() => 'now', () => 'block.timestamp');
    if (vars.length) options.push(() => r.pick(vars).name);
    if (!options.length) return 'now';
    return r.pick(options)();
  }

  // A divisor: a value read at run time (a parameter or storage), which may be zero. The
  // compiler refuses a division whose divisor it can fold to zero (E519), so a divisor is
  // never built from constants or locals; without such a value, one is added to the
  // expression, which can then not be zero.
  divisor(scope, type, depth, preferLocals) {
    const r = this.rng;
    const options = [];
    for (const level of scope.vars) for (const v of level) if (v.type === type && !v.mutable && v.param) options.push(v.name);
    for (const f of this.p.fields) {
      if (f.kind === 'word' && f.type === type) options.push(f.name);
      if (f.kind === 'map' && f.type === type) options.push(`${f.name}[${this.leaf(scope, f.key, false)}]`);
    }
    if (options.length && r.chance(0.85)) return r.pick(options);
    return `(${this.expr(scope, type, depth, preferLocals)} + ${type === 'duration' ? '1 seconds' : '1'})`;
  }

  expr(scope, type, depth, preferLocals = false) {
    const r = this.rng;
    if (this.isStruct(type)) return this.structValue(scope, type);
    if (this.viewCalls && depth > 0 && r.chance(0.08)) {
      const call = this.viewCall(scope, type, depth, preferLocals);
      if (call !== null) return call;
    }
    if (this.isChoice(type)) return this.choiceExpr(scope, type, depth, preferLocals, false);
    if (type !== 'text' && this.keep !== null) {
      // A value computed from texts is read, never kept: its texts are free.
      const saved = [this.keep, this.inConcat, this.usedLevel];
      this.keep = null;
      this.inConcat = false;
      try {
        return this.expr(scope, type, depth, preferLocals);
      } finally {
        [this.keep, this.inConcat, this.usedLevel] = saved;
      }
    }
    if (depth <= 0 || r.chance(0.35)) return this.leaf(scope, type, preferLocals);
    const e = (t) => this.expr(scope, t, depth - 1, preferLocals);
    if (this.choices && r.chance(0.08)) return this.matchExpr(scope, type, depth, preferLocals);
    if (this.choices && type === 'bool' && r.chance(0.2)) return this.choiceComparison(scope, depth, preferLocals);
    if (this.structs && type === 'amount' && this.allows('math') && r.chance(0.1)) {
      const statistic = this.listStatistic(scope);
      if (statistic !== null) return statistic;
    }
    const cond = () => `if ${this.expr(scope, 'bool', depth - 1, preferLocals)} { ${e(type)} } else { ${e(type)} }`;
    switch (type) {
      case 'amount': {
        if (this.texts && r.chance(0.1)) {
          const text = e('text');
          return /^\w+$/.test(text) ? `${text}.len` : `(${text}).len`;
        }
        const roll = r.int(20);
        if (roll < 7) return `(${e('amount')} ${r.pick(['+', '-', '*'])} ${e('amount')})`;
        if (roll < 10) return `(${e('amount')} ${r.pick(['/', '%'])} ${this.divisor(scope, 'amount', depth - 1, preferLocals)})`;
        if (roll < 12 && this.allows('bitwise')) return `(${e('amount')} ${r.pick(['&', '|', '^'])} ${e('amount')})`;
        if (roll < 13 && this.allows('negation')) {
          // A negative constant is a compile error (E438); negating a value reverts unless it is 0.
          const operand = e('amount');
          return /^[(\s]*[0-9]+[)\s]*$/.test(operand) && !/^[(\s]*0+[)\s]*$/.test(operand) ? operand : `(-${operand})`;
        }
        if (roll < 14) return `(${e('duration')} / ${this.divisor(scope, 'duration', depth - 1, preferLocals)})`;
        if (roll < 15 && this.allows('math') && this.structs) {
          // The built-ins, bare or from `Math`, each generated only when picked.
          const exponent = () => (r.chance(0.8) ? String(r.int(6)) : e('amount'));
          const module = () => (r.chance(0.5) ? 'Math.' : '');
          const forms = [() => `${module()}max(${e('amount')}, ${e('amount')})`, () => `${module()}min(${e('amount')}, ${e('amount')})`,
            () => `${module()}abs(${e('amount')})`, () => `${module()}pow(${e('amount')}, ${exponent()})`, () => `${module()}sqrt(${e('amount')})`];
          return r.pick(forms)();
        }
        if (roll < 15 && this.allows('math')) {
          const exponent = r.chance(0.8) ? String(r.int(6)) : e('amount');
          return r.pick([`max(${e('amount')}, ${e('amount')})`, `min(${e('amount')}, ${e('amount')})`,
            `abs(${e('amount')})`, `pow(${e('amount')}, ${exponent})`, `sqrt(${e('amount')})`,
            `Math.max(${e('amount')}, ${e('amount')})`]);
        }
        return `(${cond()})`;
      }
      case 'bool': {
        const roll = r.int(20);
        if (roll < 7) {
          const t = r.pick(['amount', 'amount', 'time', 'duration']);
          return `(${e(t)} ${r.pick(['<', '<=', '>', '>=', '==', '!='])} ${e(t)})`;
        }
        if (roll < 10) {
          const t = r.pick(this.types);
          return `(${e(t)} ${r.pick(['==', '!='])} ${e(t)})`;
        }
        if (roll < 15) return `(${e('bool')} ${r.pick(['&&', '||'])} ${e('bool')})`;
        if (roll < 17) return `(!${e('bool')})`;
        return `(${cond()})`;
      }
      case 'time': {
        const roll = r.int(10);
        if (roll < 4) return `(${e('time')} + ${e('duration')})`;
        if (roll < 7) return `(${e('time')} - ${e('duration')})`;
        if (roll < 8) return `(${e('duration')} + ${e('time')})`;
        return `(${cond()})`;
      }
      case 'duration': {
        const roll = r.int(12);
        if (roll < 3) return `(${e('duration')} ${r.pick(['+', '-'])} ${e('duration')})`;
        if (roll < 5) return `(${e('amount')} * ${e('duration')})`;
        if (roll < 6) return `(${e('duration')} * ${e('amount')})`;
        if (roll < 7) return `(${e('duration')} / ${this.divisor(scope, 'amount', depth - 1, preferLocals)})`;
        if (roll < 9) return `(${e('time')} - ${e('time')})`;
        return `(${cond()})`;
      }
      case 'hash':
        // One to three operands, a text among them: its bytes, then 32 bytes per word.
        if (this.texts && r.chance(0.5)) {
          const operands = [e('text')];
          for (let k = r.int(3); k > 0; k--) operands.splice(r.int(operands.length + 1), 0, e(r.pick(this.types)));
          return `${r.pick(['keccak', 'Crypto.keccak'])}(${operands.join(', ')})`;
        }
        return `(${cond()})`;
      case 'text':
        if (r.chance(0.5)) {
          const outer = this.inConcat;
          this.inConcat = this.keep !== null;
          try {
            return `(${e('text')} ++ ${e('text')})`;
          } finally {
            this.inConcat = outer;
          }
        }
        return `(${cond()})`;
      default:
        return `(${cond()})`;
    }
  }
}

// -- encrypted values ------------------------------------------------------------------------
//
// With the `encrypted` option (off by default, and added after everything else, so that every
// program is otherwise what it was without it): encrypted amount fields and a map of them, and
// one or two actions over encrypted parameters whose bodies store into them through
// `encrypted_when` statements, nested, with `otherwise` arms, locals assigned in arms and the
// canonical transfer (`encrypted_when m[caller] >= v { m[caller] -= v  m[a] += v }`). Arms hold
// only what a choice of values expresses: encrypted stores and encrypted locals. The mock chain
// wraps encrypted arithmetic where the interpreter would revert, so no result may wrap: values
// stored are sums of parameters (below 1000), locals and small constants, subtraction happens
// only in the transfer under its own condition, and the only products are a parameter times 2
// or 3; fields grow by at most a few thousand a call.


Generator.prototype.encryptedParts = function encryptedParts(p) {
  const r = this.rng;
  const words = [this.fresh('z')];
  if (r.chance(0.5)) words.push(this.fresh('z'));
  const map = this.fresh('zm');
  for (const name of words) p.fields.push({ name, kind: 'word', type: SECRET });
  p.fields.push({ name: map, kind: 'map', key: 'address', type: SECRET });
  this.secret = { words, map };
  for (let i = 1 + r.int(2); i > 0; i--) p.actions.push(this.encryptedAction());
};

Generator.prototype.encryptedAction = function encryptedAction() {
  const r = this.rng;
  const params = [{ name: this.fresh('v'), type: SECRET }, { name: this.fresh('a'), type: 'address' }];
  if (r.chance(0.5)) params.push({ name: this.fresh('v'), type: SECRET });
  const scope = { values: params.filter((x) => x.type === SECRET).map((x) => x.name), who: ['caller', params[1].name], locals: [] };
  const body = [];
  for (let k = r.int(3); k > 0; k--) {
    const name = this.fresh('t');
    body.push({ k: 'let', name, expr: this.secretValue(scope, 2) });
    scope.locals.push(name);
  }
  for (let k = 1 + r.int(3); k > 0; k--) body.push(this.secretStatement(scope, 0));
  // What the arms chose for each local is stored where a caller sees it.
  for (const name of scope.locals) body.push({ k: 'assign', target: r.pick(this.secret.words), op: r.pick(['=', '+=']), expr: name });
  return { name: this.fresh('act'), params, guards: [], body };
};

// A place holding an encrypted amount: a field or an entry of the map.
Generator.prototype.secretPlace = function secretPlace(scope) {
  const r = this.rng;
  return r.chance(0.5) ? r.pick(this.secret.words) : `${this.secret.map}[${r.pick(scope.who)}]`;
};

// A value to store: parameters, locals and constants, never a place (so nothing doubles).
Generator.prototype.secretValue = function secretValue(scope, depth) {
  const r = this.rng;
  const leaf = () => (scope.locals.length && r.chance(0.4) ? r.pick(scope.locals) : r.pick(scope.values));
  const roll = depth > 0 ? r.int(10) : 0;
  if (roll < 4) return leaf();
  if (roll < 6) return `${r.pick(scope.values)} * ${2 + r.int(2)}`;
  if (roll < 8) return `(${this.secretValue(scope, depth - 1)} + ${r.int(20)})`;
  return `(${this.secretValue(scope, depth - 1)} + ${this.secretValue(scope, depth - 1)})`;
};

// An encrypted condition: comparisons of places, parameters, locals and constants, `!`, `&&`, `||`.
Generator.prototype.secretCondition = function secretCondition(scope, depth) {
  const r = this.rng;
  const operand = () => {
    const roll = r.int(10);
    if (roll < 4) return this.secretPlace(scope);
    if (roll < 8) return this.secretValue(scope, 0);
    return `${r.int(1000)}`;
  };
  const roll = depth > 0 ? r.int(10) : 0;
  if (roll < 6) {
    // One side encrypted: a constant on the left would be plaintext on both sides.
    return `${this.secretPlace(scope)} ${r.pick(['>=', '<', '==', '!=', '>', '<='])} ${operand()}`;
  }
  if (roll < 7) return `!(${this.secretCondition(scope, depth - 1)})`;
  return `(${this.secretCondition(scope, depth - 1)} ${r.pick(['&&', '||'])} ${this.secretCondition(scope, depth - 1)})`;
};

Generator.prototype.secretStatement = function secretStatement(scope, depth) {
  const r = this.rng;
  const roll = r.int(10);
  if (roll < 3 || depth >= 2) {
    if (scope.locals.length && r.chance(0.4)) return { k: 'assign', target: r.pick(scope.locals), op: r.pick(['=', '+=']), expr: this.secretValue(scope, 1) };
    return { k: 'assign', target: this.secretPlace(scope), op: r.pick(['=', '+=']), expr: this.secretValue(scope, 1) };
  }
  if (roll < 5) {
    const v = r.pick(scope.values);
    const from = `${this.secret.map}[caller]`;
    return {
      k: 'ewhen',
      cond: `${from} >= ${v}`,
      then: [{ k: 'assign', target: from, op: '-=', expr: v }, { k: 'assign', target: `${this.secret.map}[${scope.who[1]}]`, op: '+=', expr: v }],
      otherwise: null,
    };
  }
  const arm = () => {
    const out = [];
    for (let k = 1 + r.int(2); k > 0; k--) out.push(this.secretStatement(scope, depth + 1));
    return out;
  };
  return { k: 'ewhen', cond: this.secretCondition(scope, 2), then: arm(), otherwise: r.chance(0.5) ? arm() : null };
};

// -- rendering ------------------------------------------------------------------------------

function renderBlock(stmts, indent) {
  const out = [];
  for (const s of stmts) out.push(...renderStmt(s, indent));
  return out;
}

function renderStmt(s, indent) {
  const pad = '  '.repeat(indent);
  switch (s.k) {
    case 'let':
      return [`${pad}let ${s.name} = ${s.expr}`];
    case 'assign':
      return [`${pad}${s.target} ${s.op} ${s.expr}`];
    case 'emit':
    case 'delete':
    case 'append':
    case 'revert':
      return [`${pad}${s.text}`];
    case 'if': {
      const out = [`${pad}if ${s.cond} {`, ...renderBlock(s.then, indent + 1)];
      for (const [cond, block] of s.elifs) out.push(`${pad}} else if ${cond} {`, ...renderBlock(block, indent + 1));
      if (s.else) out.push(`${pad}} else {`, ...renderBlock(s.else, indent + 1));
      out.push(`${pad}}`);
      return out;
    }
    case 'for':
      return [`${pad}for each ${s.var} in ${s.iter} {`, ...renderBlock(s.body, indent + 1), `${pad}}`];
    case 'try':
      return [`${pad}try_action {`, ...renderBlock(s.body, indent + 1), `${pad}} catch _ {`,
        ...renderBlock(s.handler, indent + 1), `${pad}}`];
    case 'ewhen': {
      const out = [`${pad}encrypted_when ${s.cond} {`, ...renderBlock(s.then, indent + 1)];
      if (s.otherwise) out.push(`${pad}} otherwise {`, ...renderBlock(s.otherwise, indent + 1));
      out.push(`${pad}}`);
      return out;
    }
    case 'match': {
      const out = [`${pad}match ${s.scrutinee} {`];
      const inner = '  '.repeat(indent + 1);
      for (const arm of s.arms) {
        if (arm.single && arm.body.length === 1) {
          const [line, ...rest] = renderStmt(arm.body[0], indent + 1);
          out.push(`${inner}${arm.pattern} => ${line.trimStart()}`, ...rest);
        } else if (!arm.body.length) {
          out.push(`${inner}${arm.pattern} => {}`);
        } else {
          out.push(`${inner}${arm.pattern} => {`, ...renderBlock(arm.body, indent + 2), `${inner}}`);
        }
      }
      out.push(`${pad}}`);
      return out;
    }
    default:
      throw new Error(`cannot render ${s.k}`);
  }
}

function typeText(f) {
  if (f.kind === 'map') return `map<${f.key}, ${f.type}>`;
  if (f.kind === 'map2') return `map<${f.key}, map<${f.key2}, ${f.type}>>`;
  if (f.kind === 'list') return `[${f.type}]`;
  if (f.variants) return `choice = [${f.variants.map(textLiteral).join(', ')}]`;
  return f.type;
}

export function render(p) {
  const out = ['module Diff {'];
  for (const st of p.structs ?? []) out.push(`  struct ${st.name} {`, ...st.members.map((m) => `    ${m.name}: ${m.type}`), '  }');
  for (const f of p.fields) {
    const visibility = f.variants && f.keyword ? 'field' : 'public';
    out.push(`  ${f.slot !== undefined ? `@slot(${f.slot}) ` : ''}${visibility} ${f.name}: ${typeText(f)}${f.init !== undefined ? ` = ${f.init}` : ''}`);
  }
  for (const e of p.events) out.push(`  event ${e.name}(${e.args.map((a) => `${a.name}: ${a.type}${a.indexed ? ' indexed' : ''}`).join(', ')})`);
  for (const e of p.errors) out.push(`  error ${e.name}(${e.fields.map((f) => `${f.name}: ${f.type}`).join(', ')})`);
  const head = (fn) => `${fn.name}(${fn.params.map((x) => `${x.name}: ${x.type}`).join(', ')})`;
  for (const a of p.actions) {
    out.push(`  action ${head(a)}${a.guards.map((g) => `\n    ${g}`).join('')}${a.guards.length ? '\n  {' : ' {'}`);
    out.push(...renderBlock(a.body, 2));
    out.push('  }');
  }
  for (const v of p.views) {
    out.push(`  view ${head(v)} returns ${v.ret}${v.guards.map((g) => ` ${g}`).join('')} { ${v.body} }`);
  }
  out.push('}');
  return out.join('\n') + '\n';
}

// A call sequence for `p`: functions, arguments, callers and block times.
export function callsFor(p, seed, count) {
  const rng = new Random(BigInt(seed) ^ 0x5eedn);
  const functions = [...p.actions, ...p.views];
  const shapes = Object.fromEntries((p.structs ?? []).map((st) => [st.name, st.members]));
  const choices = Object.fromEntries(p.fields.filter((f) => f.variants).map((f) => [f.name, f.variants.length]));
  const calls = [];
  let time = START_TIME;
  for (let i = 0; i < count; i++) {
    const fn = rng.pick(functions);
    time += BigInt(rng.int(100000));
    calls.push({
      function: fn.name,
      types: fn.params.map((x) => abiType(x.type, shapes, choices)),
      // The arguments the EVM gets as ciphertext handles, when there are any.
      ...(fn.params.some((x) => x.type === SECRET) ? { encrypted: fn.params.map((x) => x.type === SECRET) } : {}),
      args: fn.params.map((x) => argument(rng, x.type, shapes, choices)),
      caller: rng.chance(0.4) ? DEPLOYER : rng.pick([ALICE, BOB]),
      time,
      view: p.views.includes(fn),
    });
  }
  return calls;
}
