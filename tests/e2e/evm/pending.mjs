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

// The IR lowering emits nothing for a `match` statement (nor for `delete` and `discard`):
// the program compiles and the statement never runs.
export const PENDING_MATCH = {
  todo: 'pending: the IR lowering drops `match` statements without a diagnostic, so neither arm runs',
};

// `secret += x` on an encrypted field lowers to `AddChecked` over two ciphertext handles,
// which the back end compiles as a plaintext addition of the handles.
export const PENDING_ENCRYPTED_COMPOUND = {
  todo: 'pending: a compound assignment to an encrypted field adds the ciphertext handles (AddChecked), not the values',
};
