/*
 * Turns an IR module into runtime EVM code: a selector dispatcher, then one body per reachable
 * function, all written into a single `Assembler` list. `emit_function` rebuilds `scope_` for its
 * function before anything else, and the helpers for blocks, values and terminators read it.
 * Values live in memory slots rather than on the stack, so a jump passes arguments by storing them
 * into the target block's parameter slots. A construct that cannot be lowered adds to
 * `diagnostics` and usually becomes a jump to the shared `revert_` label, so emission goes on.
 */
#include "evm/generator.h"

#include <algorithm>

#include "evm/diag.h"
#include "evm/storage.h"
#include "support/keccak.h"
#include "support/overloaded.h"

namespace zerlinth::evm {
namespace {

// Peels nested ciphertext wrappers. The result points into `ty` and must not outlive it.
const types::Ty* strip_ciphertext(const types::Ty& ty) {
  const types::Ty* inner = &ty;
  while (const auto* ct = std::get_if<types::Ty::Ciphertext>(&inner->node())) inner = &ct->inner;
  return inner;
}

bool has_named(const ir::IrFunction& fn, std::string_view name) {
  return std::any_of(fn.annotations.begin(), fn.annotations.end(), [&](const ir::IrAnnotation& a) {
    const auto* named = a.get_if<ir::IrAnnotation::Named>();
    return named != nullptr && named->name == name;
  });
}

// The variant name, then for payload variants the payload in parentheses: "List(Text)".
std::string ty_debug(const types::Ty& ty) {
  // Indexed by the variant's alternative number, so the names must stand in the order of
  // `types::Ty::Node`. The assertion compares only the counts: two swapped alternatives would
  // still compile and print wrong names.
  static constexpr std::string_view kNames[] = {
      "Amount",     "Time",          "Duration", "Hash", "Text",         "Address",   "Bool", "Bytes",
      "PqKey",      "Choice",        "Struct",   "Credential", "Ciphertext", "List", "Map", "PriorityQueue",
      "Shares",     "Fn",            "StdlibModule", "Namespace", "Unit", "Unknown"};
  static_assert(std::size(kNames) == std::variant_size_v<types::Ty::Node>);
  std::string name(kNames[ty.node().index()]);
  return std::visit(Overloaded{
                        [&](const types::Ty::Choice& c) { return name + "(" + types::to_string(c.id) + ")"; },
                        [&](const types::Ty::Struct& s) { return name + "(" + types::to_string(s.id) + ")"; },
                        [&](const types::Ty::Credential& c) { return name + "(" + types::to_string(c.id) + ")"; },
                        [&](const types::Ty::Ciphertext& c) { return name + "(" + ty_debug(c.inner) + ")"; },
                        [&](const types::Ty::List& l) { return name + "(" + ty_debug(l.element) + ")"; },
                        [&](const types::Ty::Map& m) {
                          return name + "(" + ty_debug(m.key) + ", " + ty_debug(m.value) + ")";
                        },
                        [&](const auto&) { return name; },
                    },
                    ty.node());
}

}  // namespace

// The position keeps functions that share a name apart: "transfer" at position 3 gives
// "transfer@3". Labels are built from this tag, and equal label names mean the same label, so two
// functions with equal tags would share their entry and blocks.
std::string function_tag(const ir::IrFunction& fn, std::uint32_t position) {
  return fn.name.name + "@" + std::to_string(position);
}

bool is_word_like(const types::Ty& ty) {
  const types::Ty& inner = *strip_ciphertext(ty);
  return inner.is<types::Ty::Amount>() || inner.is<types::Ty::Time>() || inner.is<types::Ty::Duration>() ||
         inner.is<types::Ty::Hash>() || inner.is<types::Ty::Address>() || inner.is<types::Ty::Bool>() ||
         inner.is<types::Ty::Choice>() || inner.is<types::Ty::Unknown>();
}

// Finds the shortest length, then writes the highest byte first. 300 is 0x012C: shifted by 8 it is
// 1, so the length grows to 2; shifted by 16 it is 0, giving 01 2C. Zero gives one 00 byte, not an
// empty vector.
std::vector<std::uint8_t> big_endian_u128(unsigned __int128 n) {
  // The loop tests the length before it shifts: at 16 bytes the shift would be 128, the full width
  // of the type, which C++ leaves undefined.
  int length = 1;
  while (length < 16 && (n >> (8 * length)) != 0) ++length;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * (length - 1 - i)));
  return bytes;
}

void Codegen::check_events_and_fields() {
  for (const ir::IrEvent& event : module_.events) {
    auto indexed = static_cast<std::size_t>(
        std::count_if(event.args.begin(), event.args.end(), [](const ir::IrEventArg& arg) { return arg.indexed; }));
    // A log entry has at most four topics, and the event's signature hash takes one, which leaves
    // three for indexed arguments.
    if (indexed > 3) diagnostics.push_back(diag::too_many_indexed(event.span, event.name, indexed));
  }
}

// Each comparison works on a copy of the selector, so the selector itself is still at the bottom
// of the stack when a body starts. A body must not count on an empty stack.
AsmCode Codegen::emit_runtime() {
  check_events_and_fields();
  std::vector<FunctionSelector> computed = compute_selectors(module_, config_.include_tests);
  for (const FunctionSelector& entry : computed) selectors.emplace(entry.name, entry.selector);

  Assembler a;
  // A label number belongs to the list that created it, so `revert_` is set afresh for each
  // `Assembler` before any code jumps to it.
  revert_ = a.label("__revert__");
  a.push0();
  a.op(CALLDATALOAD);
  // Shifting right by 0xE0, 224 bits, leaves the first four of the 32 loaded bytes.
  a.push_bytes({0xE0});
  a.op(SHR);
  // compute_selectors lists the callable functions in module order, so the two walk together.
  std::size_t next = 0;
  std::vector<std::uint32_t> callable;
  for (std::uint32_t i = 0; i < module_.functions.size(); ++i) {
    const ir::IrFunction& fn = module_.functions[i];
    // `next` moves only for functions that pass this test, so it has to agree with the choice
    // `compute_selectors` makes; otherwise a function would get its neighbour's selector.
    if (!has_selector(fn.kind, config_.include_tests) || next >= computed.size()) continue;
    const FunctionSelector& entry = computed[next++];
    callable.push_back(i);
    a.op(DUP1);
    a.push_bytes({entry.selector.begin(), entry.selector.end()});
    a.op(EQ);
    a.push_label("fn_" + function_tag(fn, i));
    a.op(JUMPI);
  }
  // The bodies of `try_action`s have entries of their own, outside the ABI.
  for (std::uint32_t i = 0; i < module_.functions.size(); ++i) {
    const ir::IrFunction& fn = module_.functions[i];
    if (fn.kind != ir::FunctionKind::TryBody) continue;
    const Selector selector = try_body_selector(fn);
    try_selectors_.push_back(selector);
    callable.push_back(i);
    a.op(DUP1);
    a.push_bytes({selector.begin(), selector.end()});
    a.op(EQ);
    a.push_label("fn_" + function_tag(fn, i));
    a.op(JUMPI);
  }
  // No entry matched. The revert also keeps control from running on into the first body.
  a.push0();
  a.push0();
  a.op(REVERT);

  for (std::uint32_t i : callable) emit_function(a, i);

  a.label_def(revert_);
  a.push0();
  a.push0();
  a.op(REVERT);
  return std::move(a).take();
}

Codegen::Codegen(const ir::IrModule& module, const EvmConfig& config)
    : module_(module),
      config_(config),
      slots_(module.fields, module.structs),
      error_selectors_(module.errors.size()),
      event_topics_(module.events.size()) {
  // If a name occurs twice, the first entry stays, since `try_emplace` leaves an existing key
  // alone.
  for (std::size_t i = 0; i < module.errors.size(); ++i) errors_by_name_.try_emplace(module.errors[i].name, i);
  for (std::size_t i = 0; i < module.events.size(); ++i) events_by_name_.try_emplace(module.events[i].name, i);
}

// Scans the whole function before its code is written, because the memory layout depends on the
// highest value number and the longest operand list.
Codegen::FunctionScope Codegen::scope_for(std::uint32_t position) const {
  const ir::IrFunction& fn = module_.functions[position];
  std::size_t values = fn.values.size() + fn.params.size();
  for (const ir::IrBlock& block : fn.blocks) values += block.params.size() + block.instrs.size();
  FunctionScope scope{.fn = &fn,
                      .tag = function_tag(fn, position),
                      .blocks = DenseTable<const ir::IrBlock*>(fn.blocks.size()),
                      .block_labels = DenseTable<std::uint32_t>(fn.blocks.size()),
                      .definitions = DenseTable<const ir::Instr*>(values),
                      .use_counts = DenseTable<std::uint32_t>(values),
                      .appended = DenseTable<std::uint8_t>(values),
                      .held = {}};
  for (const ir::IrBlock& block : fn.blocks) {
    const ir::IrBlock*& slot = scope.blocks.at(block.id.index);
    if (slot == nullptr) slot = &block;
  }
  std::uint64_t highest = 0;
  bool any = false;
  auto note = [&](ir::Value v) {
    highest = std::max<std::uint64_t>(highest, v.index);
    any = true;
  };
  for (const auto& [value, info] : fn.values) note(value);
  for (const ir::IrParam& param : fn.params) note(param.value);
  for (const ir::IrBlock& block : fn.blocks) {
    for (ir::Value p : block.params) note(p);
    for (const ir::Instr& instr : block.instrs) {
      if (instr.result) {
        note(*instr.result);
        const ir::Instr*& definition = scope.definitions.at(instr.result->index);
        if (definition == nullptr) definition = &instr;
      }
      for (ir::Value v : instr.operands) ++scope.use_counts.at(v.index);
      if (instr.opcode.kind() == ir::Opcode::ListAppend && instr.operands.size() == 2) {
        scope.appended.at(instr.operands[1].index) = 1;
      }
    }
    auto use_all = [&](const std::vector<ir::Value>& values) {
      for (ir::Value v : values) ++scope.use_counts.at(v.index);
    };
    // Terminators use values too. Without this, a value that is only returned, branched on or
    // passed to another block would have a count of 0.
    std::visit(Overloaded{
                   [&](const ir::Terminator::Jump& t) {
                     use_all(t.args);
                   },
                   [&](const ir::Terminator::Branch& t) {
                     ++scope.use_counts.at(t.cond.index);
                     use_all(t.then_args);
                     use_all(t.else_args);
                   },
                   [&](const ir::Terminator::FheBranch& t) {
                     ++scope.use_counts.at(t.cond.index);
                     use_all(t.then_args);
                     use_all(t.else_args);
                   },
                   [&](const ir::Terminator::Return& t) {
                     if (t.value) ++scope.use_counts.at(t.value->index);
                   },
                   [&](const ir::Terminator::RevertWith& t) { use_all(t.args); },
                   [&](const ir::Terminator::Unreachable&) {},
               },
               block.terminator.node);
  }
  // Reserves one word from 0x80 for each value number up to the highest, gaps included. If the
  // highest is 5, `far_area` is 0x80 + 32 * 6 = 0x140; without values it is 0x80.
  scope.far_area = 0x80 + 32 * (any ? highest + 1 : 0);
  if (needs_heap(fn)) {
    // The fixed argument areas come after the pointer and the four temporaries; the heap after
    // the largest of them (an argument area is at most a selector and a word per operand).
    std::uint64_t operands = 4;
    for (const ir::IrBlock& block : fn.blocks) {
      for (const ir::Instr& instr : block.instrs) operands = std::max<std::uint64_t>(operands, instr.operands.size());
      if (const auto* revert = std::get_if<ir::Terminator::RevertWith>(&block.terminator.node)) {
        operands = std::max<std::uint64_t>(operands, revert->args.size());
      }
    }
    // Each address builds on the one before, so the order counts. With `far_area` at 0x140 and
    // four operands, the free pointer is at 0x140, the argument area starts five words later at
    // 0x1E0, and the heap six words after that at 0x2A0.
    scope.heap = true;
    scope.free_pointer = scope.far_area;
    scope.far_area = scope.free_pointer + 32 * 5;
    scope.heap_start = scope.far_area + 32 * (operands + 2);
    scope.held = DenseTable<std::uint8_t>(values);
  }
  return scope;
}

// Builds the label's name only on first use. The table holds the label index plus one, so that 0
// can mean "not named yet": label 7 is stored as 8.
AsmLabel Codegen::block_label(Assembler& a, ir::BlockId block) {
  std::uint32_t& known = scope_.block_labels.at(block.index);
  if (known == 0) known = a.label("fn_" + scope_.tag + "_b" + std::to_string(block.index)).index + 1;
  return AsmLabel{known - 1};
}

// Overwrites `scope_`, so functions are emitted one after another, never nested. No jump follows
// the function's label: control falls through into the first block of `fn.blocks`, which therefore
// has to be the entry block, the one that gets the prologue.
void Codegen::emit_function(Assembler& a, std::uint32_t position) {
  scope_ = scope_for(position);
  const ir::IrFunction& fn = *scope_.fn;
  a.label_def("fn_" + scope_.tag);

  for (const ir::IrGuard& guard : fn.guards) {
    if (guard.is<ir::IrGuard::Caller>()) diagnostics.push_back(diag::only_caller_no_op(fn.name.span));
  }
  for (const ir::IrActionQualifier& qualifier : fn.qualifiers) {
    if (qualifier.kind == ir::QualifierKind::DelayLocked) {
      diagnostics.push_back(diag::vdf_locked_unlowered(fn.name.span));
    }
  }

  // A parameter or result the ABI cannot carry (a map, a priority queue, an untyped value)
  // would be read or returned as a raw word.
  bool unencodable = fn.ret && !fn.ret->is<types::Ty::Unit>() && !abi_encodable(*fn.ret, 0);
  for (const ir::IrParam& param : fn.params) unencodable = unencodable || !abi_encodable(param.ty, 0);
  if (unencodable) {
    diagnostics.push_back(diag::unknown_type_position(fn.name.span, fn.name.name));
    // The dispatcher already refers to this function's label, so a body that only reverts stands
    // in for the real one.
    a.label_def(block_label(a, fn.entry));
    a.push_label(revert_);
    a.op(JUMP);
    return;
  }

  const bool non_reentrant = has_named(fn, "non_reentrant");
  const bool initializer =
      fn.kind == ir::FunctionKind::Action && (fn.name.name == "initialize" || has_named(fn, "initializer"));
  for (const ir::IrBlock& block : fn.blocks) {
    a.label_def(block_label(a, block.id));
    // The prologue comes after the entry block's own label, so a jump back to that block would run
    // its checks again.
    if (block.id == fn.entry) emit_prologue(a, initializer, non_reentrant);
    for (const ir::Instr& instr : block.instrs) emit_instr(a, instr);
    // Emitted before the lock is released below, so a non-reentrant function still holds its lock
    // while the receiver check runs.
    if (fn.return_hook == ir::IrFunction::ReturnHook::OnErc721Received &&
        block.terminator.is<ir::Terminator::Return>()) {
      emit_erc721_receiver_check(a, block);
    }
    // Only a normal return has to clear the lock. A revert undoes the write that set it.
    if (non_reentrant && block.terminator.is<ir::Terminator::Return>()) {
      a.push0();
      a.push_u32(kReentrancyLockSlot);
      a.op(SSTORE);
    }
    emit_terminator(a, block);
  }
}

void Codegen::emit_prologue(Assembler& a, bool initializer, bool non_reentrant) {
  const ir::IrFunction& fn = *scope_.fn;
  // A `try_action` body runs only when the contract calls it from the action that holds it.
  if (fn.kind == ir::FunctionKind::TryBody) {
    a.op(ADDRESS);
    a.op(CALLER);
    a.op(EQ);
    a.op(ISZERO);
    a.push_label(revert_);
    a.op(JUMPI);
  }
  // Value sent to a function that does not read it would be locked in the contract for ever.
  if (!fn.payable) {
    a.op(CALLVALUE);
    a.push_label(revert_);
    a.op(JUMPI);
  }
  // The call data must hold the selector and every parameter's head (a word, an offset, or a
  // struct of words inline): a short argument would otherwise read as shifted (the
  // short-address attack). Longer call data is accepted.
  std::uint64_t heads = 4;
  for (const ir::IrParam& param : fn.params) heads += abi_head_size(param.ty);
  // `LT` compares the top of the stack with the word beneath, so `CALLDATASIZE` is pushed last.
  // Two word parameters need 4 + 32 + 32 = 68 bytes: 67 revert, 68 pass.
  a.push_word(heads);
  a.op(CALLDATASIZE);
  a.op(LT);
  a.push_label(revert_);
  a.op(JUMPI);
  if (scope_.heap) emit_heap_init(a);
  std::uint64_t head = 4;
  for (std::size_t k = 0; k < fn.params.size(); ++k) {
    const ir::IrParam& param = fn.params[k];
    // `head` moves on before the type is examined, so the branches that continue early still leave
    // the next parameter at its right offset.
    const std::uint64_t at = head;
    head += abi_head_size(param.ty);
    if (is_byte_string_type(param.ty)) {
      // ABI offsets count from the start of the arguments, just after the selector, hence the base
      // of 4.
      emit_decode_bytes(a, AbiSource::CallData, at, 4);
      push_value_slot(a, param.value);
      a.op(MSTORE);
      continue;
    }
    if (is_record(param.ty) || param.ty.is<types::Ty::List>()) {
      push_offset(a, 4);
      push_offset(a, at);
      emit_decode_value(a, param.ty, 0);
      push_value_slot(a, param.value);
      a.op(MSTORE);
      continue;
    }
    if (!is_word_like(param.ty)) continue;
    push_offset(a, at);
    a.op(CALLDATALOAD);
    // A `bytes4` (an interface id) has nothing but zeros after its four bytes.
    if (param_abi_type(fn, k) == "bytes4") {
      // Shifting left by 0x20 bits drops the four id bytes, and anything left over is nonzero and
      // takes the jump. The copy keeps the word for storing.
      a.op(DUP1);
      a.push_bytes({0x20});
      a.op(SHL);
      a.push_label(revert_);
      a.op(JUMPI);
    }
    // Call data is checked like a careful Solidity compiler does: an address with bits above
    // bit 160, a bool above 1 or a choice above its last variant is no value of its type.
    emit_calldata_word_check(a, param.ty);
    push_value_slot(a, param.value);
    a.op(MSTORE);
  }

  // The flag is set before the body runs, so a nested call to an initializer is refused too. If
  // the body reverts, the flag is undone with it.
  if (initializer) {
    const Hash256& slot = initializer_slot();
    std::vector<std::uint8_t> slot_bytes(slot.begin(), slot.end());
    std::string ok = "__init_ok_" + scope_.tag + "__";
    a.push_bytes(slot_bytes);
    a.op(SLOAD);
    a.op(ISZERO);
    a.push_label(ok);
    a.op(JUMPI);
    a.push0();
    a.push0();
    a.op(REVERT);
    a.label_def(ok);
    a.push_bytes({0x01});
    a.push_bytes(slot_bytes);
    a.op(SSTORE);
  }
  if (non_reentrant) {
    std::string ok = "__nr_ok_" + scope_.tag + "__";
    a.push_u32(kReentrancyLockSlot);
    a.op(SLOAD);
    a.op(ISZERO);
    a.push_label(ok);
    a.op(JUMPI);
    a.push0();
    a.push0();
    a.op(REVERT);
    a.label_def(ok);
    a.push_bytes({0x01});
    a.push_u32(kReentrancyLockSlot);
    a.op(SSTORE);
  }
}

// Leaves the stack as it found it, which the conditional branch relies on. If the counts differ,
// only the shorter length is passed; an unknown block gets nothing.
void Codegen::pass_block_args(Assembler& a, ir::BlockId target, const std::vector<ir::Value>& args) {
  const ir::IrBlock* block = block_of(target);
  if (block == nullptr) return;
  std::size_t n = std::min(args.size(), block->params.size());
  // All arguments are read before any parameter is written: an argument may be another
  // parameter of the same block (a loop that swaps two variables).
  for (std::size_t k = 0; k < n; ++k) load_operand(a, args[k]);
  // The last argument loaded is on top, so parameters are written from last to first. To swap x
  // and y, the arguments (y, x) are both on the stack before either slot changes.
  for (std::size_t k = n; k-- > 0;) {
    push_value_slot(a, block->params[k]);
    a.op(MSTORE);
  }
}

void Codegen::emit_terminator(Assembler& a, const ir::IrBlock& block) {
  std::visit(Overloaded{
                 [&](const ir::Terminator::Jump& t) {
                   pass_block_args(a, t.target, t.args);
                   a.push_label(block_label(a, t.target));
                   a.op(JUMP);
                 },
                 [&](const ir::Terminator::Branch& t) {
                   // Read before the arguments are stored, since one of those stores may overwrite
                   // the condition's slot. It waits on the stack until `JUMPI` takes it.
                   load_operand(a, t.cond);
                   pass_block_args(a, t.then_block, t.then_args);
                   a.push_label(block_label(a, t.then_block));
                   a.op(JUMPI);
                   pass_block_args(a, t.else_block, t.else_args);
                   a.push_label(block_label(a, t.else_block));
                   a.op(JUMP);
                 },
                 [&](const ir::Terminator::FheBranch&) {
                   diagnostics.push_back(diag::encrypted_branch(block.span));
                   a.push_label(revert_);
                   a.op(JUMP);
                 },
                 [&](const ir::Terminator::Return& t) {
                   if (t.value) {
                     emit_return_value(a, block, *t.value);
                     return;
                   }
                   a.push0();
                   a.push0();
                   a.op(RETURN);
                 },
                 [&](const ir::Terminator::RevertWith& t) { emit_revert_with(a, t); },
                 [&](const ir::Terminator::Unreachable&) { a.op(INVALID); },
             },
             block.terminator.node);
}

void Codegen::emit_return_value(Assembler& a, const ir::IrBlock& block, ir::Value value) {
  if (holds_bytes(value)) return emit_return_bytes(a, value);
  if (const types::Ty ty = container_type(value); is_aggregate(ty)) {
    if (scope_.heap && !is_storage_ref(value) && abi_encodable(ty, 0)) return emit_return_aggregate(a, value, ty);
    // Returned as a word, it would be a memory address or a slot number.
    diagnostics.push_back(diag::construct_unlowered(block.span, "returning this struct, list or map"));
    a.push_label(revert_);
    a.op(JUMP);
    return;
  }
  const ir::IrConstant* constant = as_const(value);
  // A value whose type is not a word is reported but still returned as one, so emission goes on.
  // Constants skip the type check.
  if (constant == nullptr) {
    auto ty = scope_.fn->value_types.find(value);
    if (ty != scope_.fn->value_types.end() && !is_word_like(ty->second)) {
      auto span = scope_.fn->value_spans.find(value);
      diagnostics.push_back(diag::raw_word_return(span != scope_.fn->value_spans.end() ? span->second : block.span,
                                                  ty_debug(ty->second)));
    }
  }
  load_operand(a, value);
  a.push0();
  a.op(MSTORE);
  a.push_bytes({0x20});
  a.push0();
  a.op(RETURN);
}

// A name that matches no declared error reverts with empty data. Otherwise arguments that are ABI
// objects go to `emit_bytes_revert`, and plain words are laid out by `emit_selector_words`.
void Codegen::emit_revert_with(Assembler& a, const ir::Terminator::RevertWith& revert) {
  const ir::IrError* error = error_named(revert.error);
  if (error == nullptr) {
    a.push0();
    a.push0();
    a.op(REVERT);
    return;
  }
  const Selector& selector = error_selector(*error);
  for (ir::Value arg : revert.args) {
    // A struct or list in memory goes as an ABI tuple or array; a map cannot.
    const types::Ty ty = container_type(arg);
    if (!is_aggregate(ty) || (!is_storage_ref(arg) && abi_encodable(ty, 0))) continue;
    diagnostics.push_back(
        diag::construct_unlowered(scope_.fn->name.span, "a map, or a struct or list holding a map, in a custom error"));
    a.push_label(revert_);
    a.op(JUMP);
    return;
  }
  if (any_abi_object(revert.args)) return emit_bytes_revert(a, selector, revert.args);
  push_area(a, emit_selector_words(a, selector, revert.args));
  a.op(REVERT);
}

// Builds the data in memory and returns its place, leaving nothing on the stack. Two words give a
// size of 4 + 64 = 68, with the words at `base` + 4 and `base` + 36.
Codegen::Area Codegen::emit_selector_words(Assembler& a, const Selector& selector, const std::vector<ir::Value>& words) {
  const std::uint64_t size = 4 + 32 * static_cast<std::uint64_t>(words.size());
  const std::uint64_t base = area_base(0, size);
  // `MSTORE` writes 32 bytes, so the selector is shifted to the front of its word and stored
  // first; the first argument then covers the 28 zero bytes behind it. Stored later, those zeros
  // would wipe that argument out.
  a.push_bytes({selector.begin(), selector.end()});
  a.push_bytes({0xE0});
  a.op(SHL);
  push_offset(a, base, true);
  a.op(MSTORE);
  for (std::size_t k = 0; k < words.size(); ++k) {
    load_operand(a, words[k]);
    push_offset(a, base + 4 + 32 * static_cast<std::uint64_t>(k));
    a.op(MSTORE);
  }
  return {base, size};
}

// The size goes first so that the start ends on top, the order in which `REVERT` takes them.
void Codegen::push_area(Assembler& a, Area area) {
  push_offset(a, area.size);
  push_offset(a, area.start, true);
}

}  // namespace zerlinth::evm
