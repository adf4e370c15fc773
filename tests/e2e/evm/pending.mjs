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
