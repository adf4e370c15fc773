#include "types/operator.h"

namespace zerlinth::types {
namespace {

using parser::BinaryOp;
using parser::UnaryOp;

bool is_arithmetic(BinaryOp op) {
  return op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul || op == BinaryOp::Div ||
         op == BinaryOp::Mod;
}

bool is_equality(BinaryOp op) { return op == BinaryOp::Eq || op == BinaryOp::Ne; }

bool is_ordering(BinaryOp op) {
  return op == BinaryOp::Lt || op == BinaryOp::Le || op == BinaryOp::Gt || op == BinaryOp::Ge;
}

bool is_bitwise(BinaryOp op) {
  return op == BinaryOp::BitAnd || op == BinaryOp::BitOr || op == BinaryOp::BitXor || op == BinaryOp::Shl ||
         op == BinaryOp::Shr;
}

// Equality applies to the scalars and the id types: variant numbers below `Ciphertext`.
bool equality_applies(const Ty& operand) { return operand.variant_number() < Ty::kCiphertextIndex; }

bool ordering_applies(const Ty& operand) {
  return operand.is<Ty::Amount>() || operand.is<Ty::Time>() || operand.is<Ty::Duration>();
}

bool comparison_applies(BinaryOp op, const Ty& operand) {
  return is_equality(op) ? equality_applies(operand) : ordering_applies(operand);
}

// Time and duration arithmetic, the rows that mix units.
std::optional<Ty> time_arithmetic(BinaryOp op, const Ty& lhs, const Ty& rhs) {
  const bool l_time = lhs.is<Ty::Time>(), r_time = rhs.is<Ty::Time>();
  const bool l_dur = lhs.is<Ty::Duration>(), r_dur = rhs.is<Ty::Duration>();
  const bool l_amt = lhs.is<Ty::Amount>(), r_amt = rhs.is<Ty::Amount>();
  switch (op) {
    case BinaryOp::Add:
      if ((l_time && r_dur) || (l_dur && r_time)) return Ty::time();
      if (l_dur && r_dur) return Ty::duration();
      break;
    case BinaryOp::Sub:
      if (l_time && r_dur) return Ty::time();
      if (l_time && r_time) return Ty::duration();
      if (l_dur && r_dur) return Ty::duration();
      break;
    case BinaryOp::Mul:
      if ((l_amt && r_dur) || (l_dur && r_amt)) return Ty::duration();
      break;
    case BinaryOp::Div:
      if (l_dur && r_amt) return Ty::duration();
      if (l_dur && r_dur) return Ty::amount();
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The rows over plaintext operands.
std::optional<Ty> plain_binary(BinaryOp op, const Ty& lhs, const Ty& rhs) {
  if (is_arithmetic(op)) {
    if (lhs.is<Ty::Amount>() && rhs.is<Ty::Amount>()) return Ty::amount();
    return time_arithmetic(op, lhs, rhs);
  }
  if (is_equality(op) || is_ordering(op)) {
    if (lhs == rhs && comparison_applies(op, lhs)) return Ty::boolean();
    return std::nullopt;
  }
  if (op == BinaryOp::And || op == BinaryOp::Or) {
    if (lhs.is<Ty::Bool>() && rhs.is<Ty::Bool>()) return Ty::boolean();
    return std::nullopt;
  }
  if (is_bitwise(op)) {
    if ((lhs.is<Ty::Amount>() && rhs.is<Ty::Amount>()) || (lhs.is<Ty::Bytes>() && rhs.is<Ty::Bytes>())) return lhs;
    return std::nullopt;
  }
  if (op == BinaryOp::Concat) {
    const bool same_list = lhs.is<Ty::List>() && lhs == rhs;
    if ((lhs.is<Ty::Text>() && rhs.is<Ty::Text>()) || (lhs.is<Ty::Bytes>() && rhs.is<Ty::Bytes>()) || same_list) {
      return lhs;
    }
    return std::nullopt;
  }
  // `in`: membership in a list of the same element type; an unknown element type or two
  // choice types of any ids also qualify.
  if (const auto* list = rhs.get_if<Ty::List>()) {
    const Ty& element = list->element;
    if (lhs == element || element.is_unknown() || (lhs.is<Ty::Choice>() && element.is<Ty::Choice>())) {
      return Ty::boolean();
    }
  }
  return std::nullopt;
}

// The plaintext type X when `ty` is `Ciphertext` of X.
const Ty* cipher_inner(const Ty& ty) {
  const auto* cipher = ty.get_if<Ty::Ciphertext>();
  return cipher ? &cipher->inner : nullptr;
}

// Which operand is encrypted and over which X: C(X) with C(X), C(X) with X (lift right),
// X with C(X) (lift left). Nothing when the operands do not pair up that way.
struct CipherPairing {
  const Ty* x;
  bool lift_left;
  bool lift_right;
};
std::optional<CipherPairing> pair_ciphertexts(const Ty& lhs, const Ty& rhs) {
  const Ty* l = cipher_inner(lhs);
  const Ty* r = cipher_inner(rhs);
  if (l && r && *l == *r) return CipherPairing{l, false, false};
  if (l && *l == rhs) return CipherPairing{l, false, true};
  if (r && lhs == *r) return CipherPairing{r, true, false};
  return std::nullopt;
}

// The rows where one or both operands are encrypted.
std::optional<BinaryDispatch> cipher_binary(BinaryOp op, const Ty& lhs, const Ty& rhs) {
  const auto pairing = pair_ciphertexts(lhs, rhs);
  if (!pairing) return std::nullopt;
  const Ty& x = *pairing->x;
  // Division and remainder are not homomorphic.
  if (op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul) {
    return BinaryDispatch{Ty::ciphertext(x), pairing->lift_left, pairing->lift_right};
  }
  if ((is_equality(op) || is_ordering(op)) && comparison_applies(op, x)) {
    return BinaryDispatch{Ty::ciphertext(Ty::boolean()), pairing->lift_left, pairing->lift_right};
  }
  if ((op == BinaryOp::And || op == BinaryOp::Or) && x.is<Ty::Bool>()) {
    return BinaryDispatch{Ty::ciphertext(Ty::boolean()), pairing->lift_left, pairing->lift_right};
  }
  return std::nullopt;
}

}  // namespace

std::optional<BinaryDispatch> dispatch_binary(BinaryOp op, const Ty& lhs, const Ty& rhs) {
  if (lhs.is_unknown() || rhs.is_unknown()) return BinaryDispatch{Ty::unknown()};
  if (auto result = plain_binary(op, lhs, rhs)) return BinaryDispatch{std::move(*result)};
  return cipher_binary(op, lhs, rhs);
}

std::optional<Ty> dispatch_unary(UnaryOp op, const Ty& operand) {
  if (operand.is_unknown()) return Ty::unknown();
  switch (op) {
    case UnaryOp::Not:
      if (operand.is<Ty::Bool>() || operand == Ty::ciphertext(Ty::boolean())) return operand;
      break;
    case UnaryOp::Neg:
      if (operand.is<Ty::Amount>() || operand.is<Ty::Duration>()) return operand;
      break;
    case UnaryOp::BitNot:
      if (operand.is<Ty::Amount>() || operand.is<Ty::Bytes>()) return operand;
      break;
  }
  return std::nullopt;
}

// The symbols are the syntax tree's own table, so messages show operators as written.
std::string_view binop_name(BinaryOp op) { return parser::to_string(op); }

std::string_view unop_name(UnaryOp op) { return parser::to_string(op); }

}  // namespace zerlinth::types
