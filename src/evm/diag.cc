/*
 * Builds the diagnostics of the EVM back end: each builder fixes a severity, a code and a wording,
 * and attaches the source span it is given. The builders test nothing themselves, so a caller must
 * already have established the condition that the text asserts. Variable parts go into unnumbered
 * `{}` placeholders through `fill`, which makes argument order matter; texts without variable
 * parts are passed as plain literals. Refusals by opcode take an extra step: the kind is turned
 * into a phrase for what the user wrote, and that phrase starts the E516 sentence. No state is
 * kept between calls.
 */
#include "evm/diag.h"

#include <string>

#include "support/fill.h"

namespace zerlinth::evm::diag {

using zerlinth::diag::DiagCode;

// The template supplies both the backticks and the word `only`, so `predicate` must be the bare
// name: `foo` gives "`only foo` has no real EVM authorization check".
Diagnostic unlowered_builtin_predicate(Span at, std::string_view predicate) {
  return Diagnostic::error(
      DiagCode{518},
      fill("`only {}` has no real EVM authorization check in this release -- the guard would silently pass for every "
           "caller. Refusing to compile rather than shipping a defeated access-control guard. Use `only owner`/`only "
           "admin`/`only deployer`/an explicit `only <address>`, which ARE enforced, until a release implements this "
           "predicate for real.",
           {predicate}),
      at);
}

// Both names are string views, so swapping them still compiles and yields a sentence about the
// wrong thing: the opcode fills the first placeholder, the target the second.
Diagnostic no_helper_method(Span at, std::string_view opcode, std::string_view target) {
  return Diagnostic::error(
      DiagCode{520},
      fill("`{}` has no method on the V0.9 helper contract for target `{}`. Emitting a call anyway would carry a "
           "selector that matches no function on that contract, so the primitive would be neither real nor mocked "
           "and the action would revert on first use. Build for `mockchain`, whose native runtime implements this "
           "opcode, or wait for a helper release that adds the method.",
           {opcode, target}),
      at);
}

// The 20 KB in the text is a literal, while the comparison is made by the caller; changing one
// means changing the other. EIP-170 itself caps deployed code at 24576 bytes.
Diagnostic runtime_near_limit(Span at, std::uint32_t size) {
  return Diagnostic::warning(
      DiagCode{504}, fill("runtime bytecode size {} exceeds 20 KB \u2014 approaching EIP-170 limit", {std::to_string(size)}),
      at);
}

// The head word of a dynamic `bytes` argument is an offset, not data. With a single such parameter
// it holds 32, so code reading one word would take the number 32 for the key. That is why this is
// an error and not a warning.
Diagnostic pq_key_position(Span at, std::string_view function) {
  return Diagnostic::error(
      DiagCode{505},
      fill("`{}` uses `pq_key` (ABI type `bytes`, dynamic) in a position that this release's codegen can only "
           "read/return as a single 32-byte word -- a spec-compliant caller's ABI encoding would silently corrupt "
           "the value with no error. Refusing to compile rather than shipping a compiler-caused key-corruption bug. "
           "Real dynamic-`bytes` ABI support is tracked in DEBT.md.",
           {function}),
      at);
}

// Shares code 505 with `pq_key_position`, so the code alone does not tell the two apart. The text
// lists all the refused types at once because only the function's name is passed in, not the
// offending type.
Diagnostic unknown_type_position(Span at, std::string_view function) {
  return Diagnostic::error(
      DiagCode{505},
      fill("`{}` takes or returns a value the ABI cannot carry in this release (a map, a priority queue, shares, or "
           "a struct holding one): a caller's argument would arrive as something else than the value. Refusing to "
           "compile rather than shipping a function that silently reads the wrong value. Pass and return words, "
           "texts, byte strings, structs and lists of them instead (see DEBT.md).",
           {function}),
      at);
}

// A selector is the first four bytes of the Keccak-256 of a function's signature, and a dispatcher
// has nothing else to tell functions apart by, so two equal selectors would leave one function
// unreachable.
Diagnostic selector_collision(Span at, std::string_view first, std::string_view second) {
  return Diagnostic::error(DiagCode{506}, fill("function selector collision between `{}` and `{}`", {first, second}),
                           at);
}

// The limit is a parameter and is printed as given, because it is configurable and need not equal
// the EIP-170 value. Code 507 is also used by `raw_word_return`, but there as a warning.
Diagnostic runtime_over_limit(Span at, std::uint32_t size, std::uint32_t limit) {
  return Diagnostic::error(
      DiagCode{507}, fill("runtime bytecode size {} exceeds limit {}", {std::to_string(size), std::to_string(limit)}),
      at);
}

// A caller decoding a dynamic type reads the first returned word as an offset, so a raw value such
// as 5 would send it to byte 5 of the answer instead of to a length and data.
Diagnostic raw_word_return(Span at, std::string_view ty) {
  return Diagnostic::warning(
      DiagCode{507},
      fill("returning a non-constant `{}` value is ABI-encoded as a single raw word by this release, not the "
           "offset+length+data a spec-compliant caller expects for a dynamic type -- a caller decoding this per the "
           "published ABI will misread the value. Real dynamic-`bytes`/`text`/list return encoding is tracked in "
           "DEBT.md.",
           {ty}),
      at);
}

Diagnostic only_caller_no_op(Span at) {
  return Diagnostic::warning(
      DiagCode{508},
      "`only caller` is a no-op guard: it lowers to `msg.sender == msg.sender`, always true, so it imposes NO "
      "access-control restriction (0 CALLER checks emitted). If you meant to restrict access use `only owner` / "
      "`only deployer` / `only <address>`; if you intend no restriction, drop the guard to make that explicit.",
      at);
}

// LOG4 carries the most topics of any log instruction, four, and topic0 is taken, which leaves 4 -
// 1 = 3. `count` is the total number of indexed parameters, not the excess: an event with four of
// them reports 4.
Diagnostic too_many_indexed(Span at, std::string_view event, std::size_t count) {
  return Diagnostic::error(
      DiagCode{512},
      fill("event `{}` declares {} `indexed` parameters; a non-anonymous EVM event allows at most 3 (topic0 is the "
           "event-signature hash, leaving 3 topics for indexed args). This used to compile to an unconditional "
           "REVERT in `emit` and ship an invalid ABI. Mark at most 3 parameters `indexed`.",
           {event, std::to_string(count)}),
      at);
}

// `label` is a name made by the generator, not by the user; a block's label has the form
// `fn_{tag}_b{block}`, whose tag holds the function's name and position.
Diagnostic unresolved_label(Span at, std::string_view label) {
  return Diagnostic::error(DiagCode{515}, fill("unresolved label `{}` in final assembly", {label}), at);
}

// Each phrase becomes the subject of "... has no EVM lowering in this release", so a new one must
// be a singular noun phrase with its own backticks. The views point at string literals and stay
// valid for the whole run.
std::string_view construct_words(ir::Opcode::Kind kind) {
  using K = ir::Opcode::Kind;
  // Kinds that come from the same source construct share one return, since the user wrote the
  // construct and not the opcode.
  switch (kind) {
    case K::PqInsert:
    case K::PqPop:
    case K::PqTopKey:
    case K::PqTopValue:
    case K::PqLength: return "a priority queue";
    case K::ShamirSplit:
    case K::ShamirReconstruct: return "secret sharing (`Amnesia.reconstruct`)";
    case K::VdfLock:
    case K::VdfUnlock: return "a delay lock";
    case K::ListFirst:
    case K::ListLast: return "`.first` or `.last` of a list";
    case K::ListArgMax:
    case K::ListArgMin: return "`.argmax` or `.argmin` of a list";
    case K::ListSlice: return "a slice of a list";
    case K::ListConcat: return "`++` of two lists";
    case K::Blake2: return "`Crypto.blake2b`";
    case K::Hmac: return "`Crypto.hmac`";
    case K::ZkProofPayload: return "`FHEVerification.prove`";
    case K::MapHas:
    case K::MapLength:
    case K::MapKeys:
    case K::MapValues: return "asking a map for its keys, values, length or membership";
    case K::ChoiceMatch: return "`match` on a choice";
    // From here on the phrases say "here" or "this": the generator does have code for structs,
    // lists and map entries, so what is refused is the particular use, not the construct as a
    // whole.
    case K::StructNew: return "a struct or list value here";
    case K::StructGet:
    case K::StructSet: return "this struct member";
    case K::ListAppend:
    case K::ListGet:
    case K::ListSet:
    case K::ListLength: return "this list element";
    case K::MapGet:
    case K::MapSet:
    case K::MapDelete: return "this map entry";
    // Covers all remaining kinds, so the function returns on every path. It also means that a
    // newly added opcode gets this vague phrase without a compiler warning about a missing case.
    default: return "this operation";
  }
}

// For callers that know only the opcode: `PqPop` becomes "a priority queue has no EVM lowering in
// this release". A caller with more exact words uses `construct_unlowered` directly.
Diagnostic no_evm_lowering(Span at, ir::Opcode::Kind kind) { return construct_unlowered(at, construct_words(kind)); }

// `words` opens the sentence and is inserted without quoting, so any backticks must already be in
// it.
Diagnostic construct_unlowered(Span at, std::string_view words) {
  return Diagnostic::error(
      DiagCode{516},
      fill("{} has no EVM lowering in this release: the generated code would compute something else than the program "
           "says. Refusing to compile; remove it, or write it with the operations that are built (see DEBT.md).",
           {words}),
      at);
}

// The word `delay` in the text is literal; the actual delay is not passed in, and only the span
// leads to the action concerned.
Diagnostic vdf_locked_unlowered(Span at) {
  return Diagnostic::error(DiagCode{517},
                           "`@vdf_locked(delay)` has no EVM lowering in this release; refusing to compile a "
                           "time-locked action that would be instant at runtime (QPX-ZLN-023)",
                           at);
}

// DIV and MOD push 0 when the divisor is 0, so 7 / 0 gives 0 and execution goes on. Only a literal
// divisor can be rejected here, as other values are not known until run time.
Diagnostic literal_zero_divisor(Span at, std::string_view word) {
  return Diagnostic::error(
      DiagCode{519},
      fill("`{}` by a literal zero. The EVM returns 0 instead of trapping, so this would silently evaluate to 0 "
           "rather than fail \u2014 rejected at compile time.",
           {word}),
      at);
}

// `length` counts bytes, not characters, so a non-ASCII text reaches the limit sooner. 32 bytes
// still fit; 33 is the first length to report.
Diagnostic text_return_too_long(Span at, std::size_t length) {
  return Diagnostic::error(
      DiagCode{521},
      fill("text constant is {} bytes; the V0 return encoder emits at most 32. Shorten the string, or return it "
           "from a field the caller reads separately. (Multi-word string returns need head/tail ABI encoding, "
           "which V0 does not implement.)",
           {std::to_string(length)}),
      at);
}

// CALL takes a recipient and a value but no source account, which leaves `<src>` nowhere to go.
// The parts in angle brackets are literal syntax, not placeholders.
Diagnostic transfer_from_unlowered(Span at) {
  return Diagnostic::error(
      DiagCode{523},
      "`transfer <amount> from <src> to <dst>` has no faithful lowering. A native-value transfer compiles to a "
      "`CALL`, which spends the balance of the executing contract, and the EVM offers no way to move value out of "
      "an account the contract does not control. The `from` operand was previously parsed, lowered, and then "
      "dropped by codegen, so this paid `<dst>` out of the contract's own balance while ignoring `<src>`. Refusing "
      "to compile rather than shipping that. Use `transfer <amount> to <dst>` to send the contract's own balance, "
      "or model the debit explicitly in storage (for example a balances map) before transferring.",
      at);
}

// Shares code 524 with `byte_string_unsupported`, but quotes its argument: pass a bare operation
// name here and a ready-made phrase there.
Diagnostic unmaterialized_operand(Span at, std::string_view opcode) {
  return Diagnostic::error(
      DiagCode{524},
      fill("`{}` uses a text or byte string that is not a hex constant: this release never holds such values in "
           "memory (every one of them reads as 0), so a comparison or hash over it would be the same for every "
           "input, a map keyed by it would have one entry for all keys, and an event, error or call would carry 0. "
           "Refusing to compile rather than shipping a check that any input passes. Compare, hash, key or pass a "
           "word-sized value instead, such as the message hash (`hash`) or an `address` (see DEBT.md).",
           {opcode}),
      at);
}

Diagnostic byte_string_unsupported(Span at, std::string_view what) {
  return Diagnostic::error(
      DiagCode{524},
      fill("{} is not built in this release: texts and byte strings are values in parameters, results, fields, "
           "map keys and values, lists of fields, events, errors, comparisons, `++`, `.len` and `keccak`, but not "
           "here, where the generated code would carry a memory address instead of the bytes. Refusing to compile "
           "rather than shipping a wrong value. Keep the text in a field or pass its hash (`keccak(...)`) instead "
           "(see DEBT.md).",
           {what}),
      at);
}

// PUSH32 is the widest push. `length` is in bytes, not hex digits, so the first constant refused
// has 66 digits, or 33 bytes.
Diagnostic constant_too_long(Span at, std::size_t length) {
  return Diagnostic::error(
      DiagCode{525},
      fill("hex constant is {} bytes; one EVM PUSH holds at most 32, so the value cannot be placed on the stack. "
           "Refusing to compile rather than shipping a truncated constant. Use a constant of at most 32 bytes, or "
           "store its hash (`hash`) instead.",
           {std::to_string(length)}),
      at);
}

// JUMPI only tests whether a plain stack word is nonzero, and an encrypted condition does not
// reveal its truth value in such a word.
Diagnostic encrypted_branch(Span at) {
  return Diagnostic::error(
      DiagCode{528},
      "`encrypted_when` branches on an encrypted condition, which the EVM cannot read: the generated code could "
      "only run the first arm whatever the condition holds. Refusing to compile rather than shipping state changes "
      "that ignore their condition. Compute both outcomes and choose between them with an encrypted selection, or "
      "reveal the condition first (see DEBT.md).",
      at);
}

// Meant to be called once for all unreachable destinations, so that one oversized contract does
// not produce a report per label. 65535 is 2^16 - 1, the largest offset two bytes can hold.
Diagnostic code_too_long_for_jumps(Span at, std::string_view label, std::size_t more) {
  // The subject is built first so that its verb agrees: `more` of 0 gives "jump destination `x`
  // lies", `more` of 2 gives "jump destination `x` and 2 more lie". The second template then
  // continues with "beyond offset 65535".
  const std::string where = more == 0 ? fill("jump destination `{}` lies", {label})
                                      : fill("jump destination `{}` and {} more lie", {label, std::to_string(more)});
  return Diagnostic::error(
      DiagCode{527},
      fill("{} beyond offset 65535, which the 16-bit jump targets of this release cannot reach. Refusing to ship "
           "code whose jumps land elsewhere. Split the contract or lower `max_runtime_size` back to the EIP-170 "
           "limit.",
           {where}),
      at);
}

// For example, adding handles 5 and 7 as plain words gives 12, which is not a handle to the
// encrypted sum. Unlike the other builders, this one puts the remedy in a separate help text and
// keeps the message to the cause.
Diagnostic plaintext_op_on_ciphertext(Span at, std::string_view opcode) {
  return Diagnostic::error(DiagCode{529},
                           fill("`{}` over an encrypted value has no EVM lowering: the operand is a ciphertext handle, "
                                "so the plaintext operation would compute with the handle's number, not the value it "
                                "encrypts",
                                {opcode}),
                           at)
      .with_help("use the encrypted operations (`+`, `-`, `*` and the comparisons between encrypted values), or "
                 "reveal the value first");
}

}  // namespace zerlinth::evm::diag
