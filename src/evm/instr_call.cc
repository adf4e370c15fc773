#include "evm/generator.h"

#include <algorithm>
#include <optional>

#include "evm/diag.h"
#include "evm/precompile.h"
#include "support/keccak.h"

namespace zerlinth::evm {
namespace {

constexpr std::uint32_t kGas = 0xFFFFFFFF;

}  // namespace

void Codegen::emit_hash(Assembler& a, const ir::Instr& instr) {
  const std::uint64_t size = 32 * static_cast<std::uint64_t>(instr.operands.size());
  const std::uint64_t base = area_base(0, size);
  for (std::size_t k = 0; k < instr.operands.size(); ++k) {
    load_operand(a, instr.operands[k]);
    push_offset(a, base + 32 * k);
    a.op(MSTORE);
  }
  push_offset(a, size);
  push_offset(a, base, true);
  a.op(KECCAK256);
  mstore_result(a, instr);
}

void Codegen::emit_log(Assembler& a, const ir::Instr& instr) {
  const std::string& name = instr.opcode.event()->name;
  const ir::IrEvent* event = event_named(name);
  Hash256 topic0{};
  std::vector<bool> indexed(instr.operands.size(), false);
  if (event != nullptr) {
    topic0 = event_topic(*event);
    for (std::size_t i = 0; i < indexed.size() && i < event->args.size(); ++i) indexed[i] = event->args[i].indexed;
  } else {
    const Selector& selector = selector_for(name + "()");
    std::copy(selector.begin(), selector.end(), topic0.begin());
  }
  if (any_abi_object(instr.operands)) return emit_bytes_log(a, instr, indexed, topic0);
  const auto topics = static_cast<std::size_t>(std::count(indexed.begin(), indexed.end(), true));
  const std::uint64_t data_size = 32 * static_cast<std::uint64_t>(indexed.size() - topics);
  const std::uint64_t base = area_base(0, data_size);
  std::uint64_t j = 0;
  for (std::size_t i = 0; i < instr.operands.size(); ++i) {
    if (indexed[i]) continue;
    load_operand(a, instr.operands[i]);
    push_offset(a, base + 32 * j++);
    a.op(MSTORE);
  }
  // The first indexed operand ends nearest the top: it is topic1.
  for (std::size_t i = instr.operands.size(); i-- > 0;) {
    if (indexed[i]) load_operand(a, instr.operands[i]);
  }
  a.push_bytes({topic0.begin(), topic0.end()});
  push_offset(a, data_size);
  push_offset(a, base, true);
  emit_log_op(a, topics);
}

void Codegen::emit_log_op(Assembler& a, std::size_t topics) {
  if (topics > 3) {
    // Reported as E512 with the event; a log with more topics does not exist.
    a.push0();
    a.push0();
    a.op(REVERT);
    return;
  }
  a.op(static_cast<std::uint8_t>(LOG1 + topics));
}

namespace {

// What an external call gives back, from the type the call's result was given: a word of
// some type, or nothing (the function declares no result, or the call has none).
std::optional<types::Ty> external_result_type(const ir::IrFunction& fn, const ir::Instr& instr) {
  if (!instr.result) return std::nullopt;
  types::Ty ty = fn.type_of(*instr.result);
  if (ty.is_unknown() || ty.is<types::Ty::Unit>()) return std::nullopt;
  return ty;
}

}  // namespace

void Codegen::emit_external_call(Assembler& a, const ir::Instr& instr) {
  const ir::ExternalCallInfo& call = *instr.opcode.external();
  auto load_target = [&] {
    if (instr.operands.empty()) {
      a.push0();
    } else {
      load_operand(a, instr.operands[0]);
    }
  };
  const std::optional<types::Ty> result = external_result_type(*scope_.fn, instr);
  if (!result) {
    // Nothing comes back to show that code ran: a call to an account without code succeeds
    // with no effect, so it is refused before it is made.
    load_target();
    a.op(EXTCODESIZE);
    a.op(ISZERO);
    a.push_label(revert_);
    a.op(JUMPI);
  }
  const Selector& selector = selector_for(call.abi_sig);
  const std::vector<ir::Value> args(
      instr.operands.begin() + 1,
      instr.operands.begin() + 1 + std::min<std::ptrdiff_t>(call.arg_count, std::ssize(instr.operands) - 1));
  if (any_abi_object(args)) {
    // Texts, byte strings, structs and lists go as the arguments' ABI tuple, built at the free
    // pointer after the selector.
    a.push_bytes({0x20});
    a.push0();
    emit_selector_tuple(a, selector, args);  // [start, size, 0, 0x20]
  } else {
    const Area area = emit_selector_words(a, selector, args);
    a.push_bytes({0x20});
    a.push_bytes({0x00});
    push_area(a, area);
  }
  if (!call.is_view) a.push0();
  load_target();
  a.push_u32(kGas);
  a.op(call.is_view ? STATICCALL : CALL);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  if (!result) {
    // The answer, if any, is not read; a result no one may use is 0.
    if (instr.result) {
      a.push0();
      mstore_result(a, instr);
    }
    return;
  }
  if (is_byte_string_type(*result)) {
    emit_decode_bytes(a, AbiSource::ReturnData, 0, 0);
    return mstore_result(a, instr);
  }
  if (is_aggregate(*result) && (!scope_.heap || !abi_encodable(*result, 0))) {
    diagnostics.push_back(
        diag::construct_unlowered(instr.span, "a map, or a struct or list holding a map, returned by another contract"));
    a.push_label(revert_);
    a.op(JUMP);
    return;
  }
  if (is_record(*result) || result->is<types::Ty::List>()) {
    // A struct or list is decoded like call data: the answer must hold its head, and every
    // offset and length in it must lie inside the answer.
    push_offset(a, abi_head_size(*result));
    a.op(RETURNDATASIZE);
    a.op(LT);
    a.push_label(revert_);
    a.op(JUMPI);
    a.push0();
    a.push0();
    emit_decode_value(a, *result, 0, AbiSource::ReturnData);
    return mstore_result(a, instr);
  }
  // A result is one whole word: fewer bytes (an account without code answers with none)
  // revert, and so does a word that is no value of the result's type, checked like call data:
  // an address with bits above bit 160, a bool above 1 or a choice above 255.
  a.op(RETURNDATASIZE);
  a.push_bytes({0x20});
  a.op(GT);
  a.push_label(revert_);
  a.op(JUMPI);
  a.push0();
  a.op(MLOAD);
  if (result->is<types::Ty::Address>() || result->is<types::Ty::Choice>()) {
    a.op(DUP1);
    a.push_bytes({static_cast<std::uint8_t>(result->is<types::Ty::Address>() ? 0xA0 : 0x08)});
    a.op(SHR);
    a.push_label(revert_);
    a.op(JUMPI);
  } else if (result->is<types::Ty::Bool>()) {
    a.push_bytes({0x01});
    a.op(DUP2);
    a.op(GT);
    a.push_label(revert_);
    a.op(JUMPI);
  }
  mstore_result(a, instr);
}

void Codegen::emit_precompile_call(Assembler& a, const ir::Instr& instr) {
  const bool mock = config_.target == Target::Mockchain;
  Selector selector{};
  if (mock) {
    selector = precompile_selector_for(instr.opcode.kind());
  } else {
    PrecompileCall call = precompile_call_selector(instr.opcode.stable_name(), config_.target, instr.span);
    if (call.problem) diagnostics.push_back(std::move(*call.problem));
    selector = call.selector;
  }
  const std::uint64_t n = instr.operands.size();
  if (any_byte_string(instr.operands)) {
    // A byte-string operand (a proof, a signature) goes as its bytes: the selector, then the
    // ABI tuple of the operands, built at the free pointer.
    a.push_bytes({0x20});
    a.push0();        // [answer offset, answer size]
    emit_selector_tuple(a, selector, instr.operands);  // [start, size, 0, 0x20]
  } else {
    // The selector word, then one word per operand; the call starts at the selector's last
    // four bytes.
    const std::uint64_t base = area_base(0x20, 32 + 32 * n);
    a.push0();
    a.push0();
    a.op(MSTORE);
    a.push_bytes({selector.begin(), selector.end()});
    push_offset(a, base);
    a.op(MSTORE);
    for (std::uint64_t k = 0; k < n; ++k) {
      load_operand(a, instr.operands[k]);
      push_offset(a, base + 0x20 + 32 * k);
      a.op(MSTORE);
    }
    a.push_bytes({0x20});
    a.push0();
    push_offset(a, 4 + 32 * n);
    push_offset(a, base + 0x1C);
  }
  if (!mock) a.push0();
  Address address = *config_.precompiles.of(instr.opcode.kind());
  a.push_bytes({address.begin(), address.end()});
  a.push_u32(kGas);
  a.op(mock ? STATICCALL : CALL);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  a.op(RETURNDATASIZE);
  a.push_bytes({0x20});
  if (mock) {
    a.op(EQ);
    a.op(ISZERO);
  } else {
    a.op(GT);
  }
  a.push_label(revert_);
  a.op(JUMPI);
  a.push0();
  a.op(MLOAD);
  mstore_result(a, instr);
}

void Codegen::emit_assert_encrypted(Assembler& a, const ir::Instr& instr) {
  const Selector& selector = precompile_selector_for(ir::Opcode::AssertEncrypted);
  a.push_bytes({selector.begin(), selector.end()});
  a.push0();
  a.op(MSTORE);
  load_operand(a, instr.operands[0]);
  a.push_bytes({0x20});
  a.op(MSTORE);
  a.push0();
  a.push_bytes({0x40});
  a.op(MSTORE);
  a.push_bytes({0x01});
  a.push_bytes({0x40});
  a.push_bytes({0x24});
  a.push_bytes({0x1C});
  const Address address = *config_.precompiles.of(ir::Opcode::AssertEncrypted);
  a.push_bytes({address.begin(), address.end()});
  a.push_u32(kGas);
  a.op(STATICCALL);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  a.op(RETURNDATASIZE);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  a.push_bytes({0x40});
  a.op(MLOAD);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
}

void Codegen::emit_transfer(Assembler& a, const ir::Instr& instr) {
  if (instr.operands.size() == 3) {
    diagnostics.push_back(diag::transfer_from_unlowered(instr.span));
    return;
  }
  for (int i = 0; i < 4; ++i) a.push0();
  load_operand(a, instr.operands[0]);
  load_operand(a, instr.operands[1]);
  a.push_u32(kGas);
  a.op(CALL);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
}

}  // namespace zerlinth::evm
