// Why execution tests are still pending. A pending test still runs (node:test `todo`), so
// the day the reason goes away its result shows as passing.

// A field declared as a list of structs has the element type Unknown in the IR (field types
// are lowered from the syntax, where a struct is only a name), and code generation takes the
// element's struct from the field's type, so it refuses `append`, `ListGet` of a struct and
// `StructGet`/`StructSet` on list elements with E516. The value's type (the `SLoad` result)
// carries the struct.
export const PENDING_STRUCT_LISTS = {
  todo: 'pending: lists of structs are refused with E516 (code generation reads the element type from the field, which the IR leaves Unknown)',
};

// Examples that use forms the back end refuses; issue 31 rewrites them.
export const PENDING_EXAMPLES = {
  'gold_token.zl': 'pending: the nested `allowances` map is refused (E522, E526); issue 31 rewrites the example',
  'key_ceremony.zl': 'pending: `participants ++ [caller]` and its struct are refused (E516), its `match` and `delete` (E432); issue 31 rewrites the example',
  'key_registry.zl': 'pending: refused with E505 (`pq_key`) but its opening comment does not say so yet; issue 31 rewrites the example',
};
