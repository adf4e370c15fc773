#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bytecode.h"
#include "evm/artifact.h"
#include "evm/asm.h"
#include "evm/generator.h"
#include "ir/function_builder.h"
#include "ir/module.h"

namespace zerlinth::evm::testing {

using types::Ty;

inline diag::Span span_at(std::uint32_t start) { return diag::Span{diag::SourceId{0}, start, start + 1}; }

// A module built function by function; each function is written through `FunctionBuilder`.
struct ModuleFixture {
  ir::IrModule module;

  ModuleFixture() { module.name = "C"; }

  ir::GlobalId field(std::string name, Ty ty, std::optional<ir::IrConstant> init = std::nullopt) {
    ir::GlobalId id{static_cast<std::uint32_t>(module.fields.size())};
    ir::IrField f{std::move(name), std::move(ty), id, span_at(900 + id.index), {}, std::move(init), std::nullopt};
    module.fields.push_back(std::move(f));
    return id;
  }

  ir::FunctionBuilder function(std::string name, ir::FunctionKind kind = ir::FunctionKind::Action) {
    auto index = static_cast<std::uint32_t>(module.functions.size());
    return ir::FunctionBuilder(index, ir::Name{std::move(name), span_at(100 + index)}, kind, span_at(0));
  }
  void add(ir::FunctionBuilder&& builder) { module.functions.push_back(std::move(builder).finish()); }
};

// A builder's constant of `ty`.
inline ir::Value constant(ir::FunctionBuilder& f, ir::IrConstant c, Ty ty = Ty::amount()) {
  return f.emit_const(std::move(c), std::move(ty), span_at(0));
}
inline ir::Value integer(ir::FunctionBuilder& f, unsigned __int128 n) { return constant(f, ir::IrConstant::integer(n)); }
inline ir::Value value(ir::FunctionBuilder& f, ir::Opcode op, std::vector<ir::Value> operands, Ty ty = Ty::amount()) {
  return f.emit_value(std::move(op), std::move(operands), std::move(ty), types::PrivacyDomain::Plaintext, span_at(50));
}
inline void effect(ir::FunctionBuilder& f, ir::Opcode op, std::vector<ir::Value> operands) {
  f.emit_effect(std::move(op), std::move(operands), span_at(50));
}

// The runtime code and the code generation's diagnostics.
struct Generated {
  Assembled runtime;
  std::vector<diag::Diagnostic> diagnostics;

  std::uint32_t offset_of(std::string_view label) const {
    for (const auto& [name, offset] : runtime.labels) {
      if (name == label) return offset;
    }
    ADD_FAILURE() << "no label " << label;
    return 0;
  }
  // The code after `label`'s JUMPDEST up to the shared revert stub.
  std::vector<std::uint8_t> code_after(std::string_view label) const {
    const std::uint32_t from = offset_of(label) + 1;
    const std::uint32_t to = offset_of("__revert__");
    return {runtime.bytes.begin() + from, runtime.bytes.begin() + to};
  }
  // The code of the first function's entry block (its prologue, instructions and terminator)
  // when the module has one function and it has one block, without the checks every emitted
  // function starts with (value refused unless payable, then the call data's length), which
  // `Codegen.EntryChecksRefuseValueAndShortCallData` tests on their own.
  std::vector<std::uint8_t> body(std::string_view function = "f@0") const {
    std::vector<std::uint8_t> code = code_after("fn_" + std::string(function) + "_b0");
    std::size_t at = 0;
    if (!code.empty() && code[0] == CALLVALUE) at += 5;  // CALLVALUE PUSH2 revert JUMPI
    // PUSHk length, CALLDATASIZE, LT, PUSH2 revert, JUMPI.
    const std::size_t push = at < code.size() && code[at] >= PUSH1 && code[at] <= PUSH32 ? code[at] - PUSH1 + 1 : 0;
    const std::size_t checks = at + 1 + push + 6;
    // A refused function (E505) is a bare jump to the revert stub, without checks.
    if (push == 0 || code.size() < checks || code[at + 1 + push] != CALLDATASIZE || code[at + 2 + push] != LT) {
      return code;
    }
    return {code.begin() + static_cast<std::ptrdiff_t>(checks), code.end()};
  }
  // The heap's set-up a body that holds texts, structs or lists starts with (`PUSHk start
  // PUSHk pointer MSTORE`), as emitted: its addresses depend on the function's value count.
  Bytecode heap_init(std::string_view function = "f@0") const {
    const std::vector<std::uint8_t> code = body(function);
    Bytecode out;
    std::size_t at = 0;
    for (int k = 0; k < 2 && at < code.size() && code[at] >= PUSH1 && code[at] <= PUSH32; ++k) {
      at += 1 + static_cast<std::size_t>(code[at] - PUSH1 + 1);
    }
    if (at < code.size() && code[at] == MSTORE) {
      for (std::size_t i = 0; i <= at; ++i) out.op(code[i]);
    }
    return out;
  }
  std::uint32_t revert() const { return offset_of("__revert__"); }
  std::vector<std::uint32_t> codes() const {
    std::vector<std::uint32_t> out;
    for (const diag::Diagnostic& d : diagnostics) out.push_back(d.code.value);
    return out;
  }
};

inline Generated generate(const ir::IrModule& module, const EvmConfig& config = {}) {
  Codegen codegen(module, config);
  Generated out{assemble(codegen.emit_runtime()), {}};
  out.diagnostics = std::move(codegen.diagnostics);
  return out;
}

}  // namespace zerlinth::evm::testing
