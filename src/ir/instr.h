#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/id.h"
#include "ir/opcode.h"
#include "support/duration.h"
#include "support/optional_box.h"
#include "support/stdlib_fn.h"
#include "support/u128.h"
#include "types/ty.h"

namespace zerlinth::ir {

// A compile-time constant; the alternative's position is its variant number (0-7).
struct IrConstant {
  struct Integer {
    u128 value = 0;
    friend bool operator==(const Integer&, const Integer&) = default;
  };
  struct Text {
    std::string value;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Hex {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Hex&, const Hex&) = default;
  };
  struct Bool {
    bool value = false;
    friend bool operator==(const Bool&, const Bool&) = default;
  };
  struct Duration {
    std::uint64_t n = 0;
    DurationUnit unit = DurationUnit::Seconds;
    friend bool operator==(const Duration&, const Duration&) = default;
  };
  struct Address {
    std::array<std::uint8_t, 20> bytes{};
    friend bool operator==(const Address&, const Address&) = default;
  };
  struct Hash {
    std::array<std::uint8_t, 32> bytes{};
    friend bool operator==(const Hash&, const Hash&) = default;
  };
  struct ZeroAddress {
    friend bool operator==(const ZeroAddress&, const ZeroAddress&) = default;
  };

  using Node = std::variant<Integer, Text, Hex, Bool, Duration, Address, Hash, ZeroAddress>;
  Node node = Integer{};

  IrConstant() = default;
  template <class Alternative>
    requires types::IsAlternative<Alternative, Node>::value
  IrConstant(Alternative alternative) : node(std::move(alternative)) {}

  static IrConstant integer(u128 value) { return Integer{value}; }
  static IrConstant boolean(bool value) { return Bool{value}; }

  std::size_t variant_number() const { return node.index(); }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }
  // "Integer(5)", "Text(\"hi\")", "Hex(0x0a0b)", "Duration(30 Days)", "ZeroAddress".
  std::string debug() const;

  friend bool operator==(const IrConstant&, const IrConstant&) = default;
};

// A standard-library call an instruction stands for: a built-in function, or a method of a module.
struct StdlibCall {
  struct Function {
    StdlibFnKind function = StdlibFnKind::Encrypted;
    friend bool operator==(const Function&, const Function&) = default;
  };
  struct Method {
    types::StdlibModuleTag module = types::StdlibModuleTag::PQKeys;
    std::string method;
    friend bool operator==(const Method&, const Method&) = default;
  };
  std::variant<Function, Method> call;
  friend bool operator==(const StdlibCall&, const StdlibCall&) = default;
};

// Per-instruction annotations. The lowering sets only `stdlib_call`; `origin` and `opaque` are
// for later stages (the optimizer leaves `opaque` instructions alone).
// The optional members are boxed: most instructions carry none, and every one holds metadata.
struct InstrMetadata {
  // A free-form note on where a synthesized instruction came from.
  OptionalBox<std::string> origin;
  // Set on instructions that must be neither folded nor merged with an equal one.
  bool opaque = false;
  OptionalBox<StdlibCall> stdlib_call;
  friend bool operator==(const InstrMetadata&, const InstrMetadata&) = default;
};

// One instruction: operands in the opcode table's order and an optional result.
struct Instr {
  Opcode opcode;
  std::vector<Value> operands;
  std::optional<Value> result;
  zerlinth::diag::Span span;
  InstrMetadata metadata;
  friend bool operator==(const Instr&, const Instr&) = default;
};

}  // namespace zerlinth::ir
