#pragma once

#include <optional>
#include <string_view>

#include "parser/ast.h"
#include "types/ty.h"

namespace zerlinth::types {

// The result of a binary operator and which plaintext operands must be lifted into a
// ciphertext to meet the other, encrypted operand.
struct BinaryDispatch {
  Ty result;
  bool lift_left = false;
  bool lift_right = false;
  friend bool operator==(const BinaryDispatch&, const BinaryDispatch&) = default;
};

// The type of `lhs op rhs`, or nothing when the operator does not apply to these operands.
// An `Unknown` operand gives `Unknown` without lifts: it was reported where it arose.
std::optional<BinaryDispatch> dispatch_binary(parser::BinaryOp op, const Ty& lhs, const Ty& rhs);

// The type of `op operand`, or nothing when the operator does not apply.
std::optional<Ty> dispatch_unary(parser::UnaryOp op, const Ty& operand);

// The operator as written ("+", "&&", "in"), for messages.
std::string_view binop_name(parser::BinaryOp op);
// "!", "-" or "~".
std::string_view unop_name(parser::UnaryOp op);

}  // namespace zerlinth::types
