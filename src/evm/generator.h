#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "diag/diagnostic.h"
#include "evm/abi.h"
#include "evm/asm.h"
#include "evm/config.h"
#include "evm/storage.h"
#include "support/dense_table.h"
#include "ir/module.h"
#include "support/keccak.h"

namespace zerlinth::evm {

// Whether values of `ty` fit one 32-byte word: after any ciphertext wrappers, one of amount,
// time, duration, hash, address, bool, choice or the unknown type.
bool is_word_like(const types::Ty& ty);

// The back end's own code generator; the rest of the compiler calls `codegen_evm`
// (evm/codegen.h). The code generation of one module: the runtime (dispatcher and function bodies) and the
// constructor, as instruction lists for the assembler. Every IR value lives in its own memory
// word at 0x80 + 32·v; 0x00-0x7F is scratch. Problems go to `diagnostics`; generation always
// runs to the end, with a jump to the shared revert stub where code cannot be produced.
class Codegen {
 public:
  Codegen(const ir::IrModule& module, const EvmConfig& config);

  // The runtime code; fills `selectors` and appends diagnostics.
  AsmCode emit_runtime();
  // The deployment code, which stores the initial state and returns the `runtime_length`
  // bytes that follow it (the reference to "__runtime_start__" is patched after assembly).
  AsmCode emit_constructor(std::uint32_t runtime_length);

  std::vector<diag::Diagnostic> diagnostics;
  std::map<std::string, Selector> selectors;

 private:
  // What the lowering of one function needs to know about it.
  struct FunctionScope {
    const ir::IrFunction* fn = nullptr;
    // "{name}@{position}": labels carry the function's position, so two functions never share one.
    std::string tag;
    // The first memory word past the function's value words; argument areas that do not fit
    // the scratch words go here.
    std::uint64_t far_area = 0x80;
    // The blocks by id (the first block carrying an id, like `find_block`).
    DenseTable<const ir::IrBlock*> blocks;
    // The label of each block once named, as its number + 1 (0: not named yet).
    DenseTable<std::uint32_t> block_labels;
    // The instruction defining each result value (the first one), found by value since passes
    // remove instructions.
    DenseTable<const ir::Instr*> definitions;
    DenseTable<std::uint32_t> use_counts;
    // The values appended to a list by a `ListAppend` of the function (1) or not (0).
    DenseTable<std::uint8_t> appended;
    // A function that holds texts or byte strings keeps them on a heap (heap.cc): the
    // free-memory pointer at `free_pointer`, then four temporary words, then the fixed
    // argument areas (`far_area`), then the heap from `heap_start`.
    bool heap = false;
    std::uint64_t free_pointer = 0;
    std::uint64_t heap_start = 0;
    // The byte-string constants built into their own value words for the instruction being
    // emitted (1), which its operands then read from there.
    DenseTable<std::uint8_t> held;
  };

  // Runtime layout (codegen.cc).
  void check_events_and_fields();
  void emit_function(Assembler& a, std::uint32_t position);
  void emit_prologue(Assembler& a, bool initializer, bool non_reentrant);
  void emit_terminator(Assembler& a, const ir::IrBlock& block);
  void emit_return_value(Assembler& a, const ir::IrBlock& block, ir::Value value);
  void emit_revert_with(Assembler& a, const ir::Terminator::RevertWith& revert);
  void pass_block_args(Assembler& a, ir::BlockId target, const std::vector<ir::Value>& args);
  FunctionScope scope_for(std::uint32_t position) const;
  // "fn_{tag}_b{block}", named once per block.
  AsmLabel block_label(Assembler& a, ir::BlockId block);

  // Module facts and hashes used per instruction, found or computed once (lookups.cc). A
  // name declared twice finds its first declaration, as a search in order would.
  const ir::IrError* error_named(std::string_view name) const;
  const ir::IrEvent* event_named(std::string_view name) const;
  const Selector& error_selector(const ir::IrError& error);
  const Hash256& event_topic(const ir::IrEvent& event);
  // The first four bytes of the Keccak-256 of `text`.
  const Selector& selector_for(const std::string& text);
  // The mock chain's selector for the precompile serving `kind`.
  const Selector& precompile_selector_for(ir::Opcode::Kind kind);
  // The slot of the proxy initializer flag, Keccak-256 of "zerlinth.proxy.initializer.{module}".
  const Hash256& initializer_slot();

  // Constructor pieces (constructor.cc).
  void emit_presence_check(Assembler& a, bool encrypts);
  void emit_encrypt_trivial(Assembler& a, std::vector<std::uint8_t> plaintext);

  // Operands and results (operands.cc).
  void load_operand(Assembler& a, ir::Value value);
  void mstore_result(Assembler& a, const ir::Instr& instr);
  const ir::IrConstant* as_const(ir::Value value) const;
  void push_value_slot(Assembler& a, ir::Value value);
  // A memory offset or size: the shortest PUSH (zero as PUSH1 0x00, or as PUSH0 when
  // `zero_as_push0`, where the fixed sequences use it).
  static void push_offset(Assembler& a, std::uint64_t n, bool zero_as_push0 = false);
  // Where an argument area of `bytes` bytes goes: `usual` when it stays within the scratch
  // words, otherwise past the function's value words. Every argument area is placed here.
  std::uint64_t area_base(std::uint64_t usual, std::uint64_t bytes) const;
  // The storage field a map or list operation works on, as its function recorded it.
  static std::optional<ir::GlobalId> field_of(const ir::Instr& instr);
  const ir::Instr* definition(ir::Value value) const;
  const ir::IrBlock* block_of(ir::BlockId id) const;
  // A label unique within the runtime for an instruction: "{prefix}_{tag}_{result}".
  AsmLabel instr_label(Assembler& a, std::string_view prefix, const ir::Instr& instr);

  // Texts and byte strings in memory (heap.cc). An object at address A is its length in bytes,
  // then its bytes, then zeros to a multiple of 32: the padding is always zero, so objects
  // are copied in whole words. Stack effects are written top first.
  static bool is_byte_string_type(const types::Ty& ty);
  bool holds_bytes(ir::Value value) const;
  bool needs_heap(const ir::IrFunction& fn) const;
  std::uint64_t temp(int k) const { return scope_.free_pointer + 32 + 32 * static_cast<std::uint64_t>(k); }
  AsmLabel fresh_label(Assembler& a, std::string_view prefix);
  void emit_heap_init(Assembler& a);
  void emit_alloc(Assembler& a);          // [size] -> [address]
  static void emit_round_up32(Assembler& a);  // [n] -> [n rounded up to a multiple of 32]
  void emit_new_bytes(Assembler& a);      // [n] -> [address of an object of length n, bytes unset]
  void emit_copy_words(Assembler& a);     // [dst, src, n] -> []: n bytes rounded up to words
  void materialize_bytes(Assembler& a, std::span<const std::uint8_t> bytes);  // [] -> [address]
  // Builds the byte-string constants among `values` into their value words, so that building
  // at the free pointer cannot move under them; `release_constants` ends that.
  void hold_constants(Assembler& a, const std::vector<ir::Value>& values);
  void release_constants(const std::vector<ir::Value>& values);
  void emit_bytes_equal(Assembler& a, const ir::Instr& instr, bool negate);
  void emit_concat(Assembler& a, const ir::Instr& instr);
  void emit_bytes_hash(Assembler& a, const ir::Instr& instr);
  static void emit_bytes_digest(Assembler& a);  // [address] -> [Keccak-256 of its bytes]
  static void emit_span(Assembler& a);          // [end, start] -> [start, end - start]
  void emit_bytes_slice(Assembler& a, const ir::Instr& instr);

  // Refuses an instruction that would make, or take, a text or byte string where this release
  // holds only words; true when refused.
  bool refuse_byte_string_use(Assembler& a, const ir::Instr& instr);
  // Whether an instruction's values disagree with its storage, its other operand or its
  // result on being byte strings.
  bool byte_string_mismatch(const ir::Instr& instr) const;

  // Texts and byte strings in storage (storage_bytes.cc), by the Solidity layout of `string`.
  void emit_sstore_bytes(Assembler& a);     // [slot, address] -> []
  void emit_sload_bytes(Assembler& a);      // [slot] -> [address]
  void emit_bytes_key_slot(Assembler& a);   // [map slot, key address] -> [entry slot]
  void emit_store_constant_bytes(Assembler& a, std::uint64_t slot, std::span<const std::uint8_t> bytes);

  // The ABI for texts and byte strings (abi_codec.cc).
  enum class AbiSource : std::uint8_t { CallData, ReturnData };
  // [] -> [address]: the text or byte string whose head is at `head` of the call data or of
  // another contract's answer, its offset counted from `base`, every bound checked.
  void emit_decode_bytes(Assembler& a, AbiSource source, std::uint64_t head, std::uint64_t base);
  // Reverts unless the word on the stack is at most 2^32 - 1; the word stays.
  void emit_revert_if_above_limit(Assembler& a);
  // [] -> [start, size]: the selector and the ABI tuple of `values`, built at the free pointer.
  void emit_selector_tuple(Assembler& a, const Selector& selector, const std::vector<ir::Value>& values);
  // [] -> []: the selector and `words` one after another, in an argument area; gives the
  // area's start and size.
  struct Area {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
  };
  Area emit_selector_words(Assembler& a, const Selector& selector, const std::vector<ir::Value>& words);
  // [] -> [start, size] of `area`.
  static void push_area(Assembler& a, Area area);
  void emit_return_bytes(Assembler& a, ir::Value value);
  void emit_append_tail(Assembler& a);  // [address, cursor] -> [cursor past the tail]
  // The ABI tuple of `values` at the tuple base on the stack: [base] -> [end, base].
  void emit_encode_tuple(Assembler& a, const std::vector<ir::Value>& values);
  bool any_byte_string(const std::vector<ir::Value>& values) const;
  // Whether a value goes into an ABI tuple as more than its word: a text, a byte string, a
  // struct or a list.
  bool any_abi_object(const std::vector<ir::Value>& values) const;
  // The type a value is encoded as: a text for a text constant, a container's type otherwise.
  types::Ty abi_value_type(ir::Value value) const;
  void emit_bytes_log(Assembler& a, const ir::Instr& instr, const std::vector<bool>& indexed, const Hash256& topic0);
  void emit_bytes_revert(Assembler& a, const Selector& selector, const std::vector<ir::Value>& args);

  // The standard library over byte strings (instr_stdlib.cc): `encode` (the ABI tuple of the
  // operands) or `abi_pack` (their packed form) as a new byte string, and the EVM's SHA-256
  // (0x02) and signature-recovery (0x01) precompiles.
  void emit_abi_encode(Assembler& a, const ir::Instr& instr, bool packed);
  void emit_sha256(Assembler& a, const ir::Instr& instr);
  void emit_verify_ecdsa(Assembler& a, const ir::Instr& instr);

  // Instruction lowering (instr.cc, instr_storage.cc, instr_call.cc).
  void emit_instr(Assembler& a, const ir::Instr& instr);
  void binop(Assembler& a, const ir::Instr& instr, std::uint8_t op);
  void binop_swapped(Assembler& a, const ir::Instr& instr, std::uint8_t op);
  void binop_checked(Assembler& a, const ir::Instr& instr);
  void binop_div_guarded(Assembler& a, const ir::Instr& instr, std::uint8_t op);
  void refuse(Assembler& a, const ir::Instr& instr);
  // Refuses an opcode the table gives no lowering: E518 for a principal or predicate, E516
  // for the rest.
  void refuse_unlowered(Assembler& a, const ir::Instr& instr);
  // Refuses (E529) a plaintext arithmetic, comparison or logic opcode with an operand whose
  // recorded type is a ciphertext: it would compute with the handle, not the value.
  bool refuse_ciphertext_operand(Assembler& a, const ir::Instr& instr);
  // Whether `value` is the element of a `ListAppend` of the function.
  bool appended_only(ir::Value value) const;
  void emit_storage_instr(Assembler& a, const ir::Instr& instr);

  // Structs, lists and maps (aggregate.cc). One reached through storage is a storage
  // reference (its value word holds its first slot); one made in memory is a heap object.
  static bool is_aggregate(const types::Ty& ty);
  // Whether a whole value of `ty` has few enough parts to be copied, stored, cleared or
  // encoded by code of bounded size.
  bool whole_value_fits(const types::Ty& ty) const;
  bool contains_map(const types::Ty& ty, std::uint32_t depth) const;
  // The type of a container operand: a field's declared type for a field it reads.
  types::Ty container_type(ir::Value value) const;
  // The type of the entry, element or member a map, list or struct operation reaches.
  std::optional<types::Ty> entry_type(const ir::Instr& instr) const;
  bool is_storage_ref(ir::Value value) const;
  // [] -> []: a struct or list in memory written at one member or element, as a copy that
  // becomes the result (memory_write.cc).
  void emit_memory_write(Assembler& a, const ir::Instr& instr);
  static void emit_keccak_of_slot(Assembler& a);                  // [slot] -> [Keccak-256(slot)]
  void emit_scaled_add(Assembler& a, std::uint64_t size);         // [i, base] -> [base + i·size]
  // A counted loop over the index on top of the stack: the head leaves for `done` unless the
  // index is below the word `bound` items down; the tail adds one and goes back to the head.
  static void emit_loop_head(Assembler& a, const AsmLabel& loop, const AsmLabel& done, std::uint8_t bound);
  static void emit_loop_tail(Assembler& a, const AsmLabel& loop);
  // [] -> [slot] of the map entry, list element (an index past the length reverts) or struct
  // member a storage operation reaches.
  void emit_entry_slot(Assembler& a, const ir::Instr& instr);
  // Whole values between storage and memory: a word, a text, or a struct or list copied in
  // full (a struct's members from its consecutive slots, a list's elements from its data).
  void emit_sload_value(Assembler& a, const types::Ty& ty, std::uint32_t depth);   // [slot] -> [value]
  void emit_sstore_value(Assembler& a, const types::Ty& ty, std::uint32_t depth);  // [slot, value] -> []
  void emit_sclear_value(Assembler& a, const types::Ty& ty, std::uint32_t depth);  // [slot] -> []
  void emit_aggregate_instr(Assembler& a, const ir::Instr& instr);
  void emit_list_append(Assembler& a, const ir::Instr& instr);
  void emit_list_length(Assembler& a, ir::Value list);                          // [] -> [length]
  void emit_element_at(Assembler& a, ir::Value list, const types::Ty& element);  // [i] -> [element]
  void emit_list_query(Assembler& a, const ir::Instr& instr);  // `.first`, `.last`, `.argmax`, `.argmin`
  void emit_list_build(Assembler& a, const ir::Instr& instr);  // a slice or a concatenation of lists
  // A write's result, when it has one, is its container: the same slot.
  void pass_container(Assembler& a, const ir::Instr& instr);
  void emit_struct_new(Assembler& a, const ir::Instr& instr);
  // Structs and lists across the ABI (abi_values.cc). Stack effects are written top first.
  bool abi_encodable(const types::Ty& ty, std::uint32_t depth) const;
  bool abi_dynamic(const types::Ty& ty) const;
  // The bytes a value of `ty` takes in its tuple's heads: 32, or a static struct's members'.
  std::uint64_t abi_head_size(const types::Ty& ty) const;
  std::uint64_t abi_tuple_heads(const ir::IrStruct& record) const;
  void emit_abi_static(Assembler& a, const types::Ty& ty, std::uint32_t depth);  // [dst, value] -> []
  void emit_abi_tail(Assembler& a, const types::Ty& ty, std::uint32_t depth);    // [cursor, value] -> [end]
  void emit_abi_record(Assembler& a, const ir::IrStruct& record, std::uint32_t depth);  // [base, p] -> [end]
  // [cursor, value] -> [end]: an indexed event argument's topic preimage, its encoding in
  // place (words as themselves, texts padded to whole words, no offsets nor lengths).
  void emit_topic_preimage(Assembler& a, const types::Ty& ty, std::uint32_t depth);
  void emit_return_aggregate(Assembler& a, ir::Value value, const types::Ty& ty);
  void emit_calldata_word_check(Assembler& a, const types::Ty& ty);                // [word] -> [word]
  // [head position, area start] -> [value]: decoded from the call data (or another contract's
  // answer), every bound checked.
  void emit_decode_value(Assembler& a, const types::Ty& ty, std::uint32_t depth,
                         AbiSource source = AbiSource::CallData);
  void emit_decode_record(Assembler& a, const ir::IrStruct& record, std::uint32_t depth,
                          AbiSource source = AbiSource::CallData);
  void emit_decode_bytes_at(Assembler& a, AbiSource source = AbiSource::CallData);  // [p] -> [address]
  // [p] -> [n, p]: a length word of the call data, checked with the `unit`-byte items after it.
  void emit_calldata_length(Assembler& a, std::uint64_t unit, AbiSource source = AbiSource::CallData);
  // [position] -> [word]: a word of the call data or of the answer, whose bounds were checked.
  static void emit_abi_word(Assembler& a, AbiSource source);

  // Refuses (E516) an instruction that would take a struct or list as a word; true when refused.
  bool refuse_aggregate_use(Assembler& a, const ir::Instr& instr);
  // Refuses (E516) a use of a struct, list or map this release cannot compile; `words` says
  // what the user wrote.
  void refuse_aggregate(Assembler& a, const ir::Instr& instr, std::string_view words);
  void emit_hash(Assembler& a, const ir::Instr& instr);
  void emit_log(Assembler& a, const ir::Instr& instr);
  // [offset, size, topic0, ...] -> []: LOG1 to LOG4 (more topics are E512, reported elsewhere).
  void emit_log_op(Assembler& a, std::size_t topics);
  void emit_external_call(Assembler& a, const ir::Instr& instr);
  // `try_action` (instr_try.cc): the call of the contract to the body's own entry, the words
  // it gave back, and the body's return of them.
  void emit_try_call(Assembler& a, const ir::Instr& instr);
  void emit_try_result(Assembler& a, const ir::Instr& instr);
  void emit_try_return(Assembler& a, const ir::Instr& instr);
  // The selector of a `try_action` body's entry: its signature's, moved past any selector the
  // contract already has.
  Selector try_body_selector(const ir::IrFunction& fn) const;
  void emit_precompile_call(Assembler& a, const ir::Instr& instr);
  void emit_assert_encrypted(Assembler& a, const ir::Instr& instr);
  void emit_transfer(Assembler& a, const ir::Instr& instr);
  // Before a return of a safe ERC-721 transfer (receiver.cc): a recipient that has code must
  // answer `onERC721Received` with its selector, or the transfer reverts with InvalidReceiver.
  void emit_erc721_receiver_check(Assembler& a, const ir::IrBlock& block);

  const ir::IrModule& module_;
  const EvmConfig& config_;
  SlotTable slots_;
  std::unordered_map<std::string_view, std::size_t> errors_by_name_;
  std::unordered_map<std::string_view, std::size_t> events_by_name_;
  std::vector<std::optional<Selector>> error_selectors_;
  std::vector<std::optional<Hash256>> event_topics_;
  std::unordered_map<std::string, Selector> selectors_by_text_;
  std::array<std::optional<Selector>, ir::Opcode::kCount> precompile_selectors_;
  std::optional<Hash256> initializer_slot_;
  // The selectors of the `try_action` bodies' entries, in module order (a `TryCall`'s number).
  std::vector<Selector> try_selectors_;
  FunctionScope scope_;
  // The shared revert stub of the code being emitted.
  AsmLabel revert_;
  std::uint32_t unnamed_labels_ = 0;
};

// "{name}@{position}": what the labels of the function at `position` are built from.
std::string function_tag(const ir::IrFunction& fn, std::uint32_t position);

// The big-endian bytes of `n` without leading zeros; a single 0x00 for zero.
std::vector<std::uint8_t> big_endian_u128(unsigned __int128 n);

// The number of seconds a duration constant stands for: `7 days` is 604800.
unsigned __int128 duration_seconds(const ir::IrConstant::Duration& duration);

}  // namespace zerlinth::evm
