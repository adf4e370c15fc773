// Field initialisers evaluated at compile time: the constructor stores their values.
#include "lower/field_init.h"

#include <algorithm>

#include "lower/diag.h"
#include "support/duration.h"
#include "support/overloaded.h"

namespace zerlinth::lower {

using ir::InitBase;
using ir::IrConstant;
using zerlinth::diag::Span;
using types::Ty;

namespace {

// Turns a field's initialiser expression into the value it has at deployment, or into one
// diagnostic. `evaluate` hands the tree to `eval`, which calls itself on subexpressions and passes
// names to `eval_ident` and two-sided operators to `eval_binary`. They return a `Word`, which
// carries either a value or a refusal; a refused operand travels up unchanged, so the message
// points at the innermost spot. An accepted value goes into `known_`, where `eval_ident` finds it
// for later fields, so one object has to see the fields in declaration order.
constexpr std::uint32_t kMaxDepth = 64;
constexpr std::string_view kOnlyConstants =
    "only constants, `deployer`, `now` and fields declared before it can be computed at deployment";

// Null unless the value is a plain integer: a text, an address, or a word based on the deployer or
// `now` gives null, even when that word carries an integer offset. The pointer leads into `value`
// and lasts no longer than it.
const u128* integer_of(const InitialValue& value) {
  if (value.base != InitBase::None || !value.constant) return nullptr;
  const auto* integer = std::get_if<IrConstant::Integer>(&value.constant->node);
  return integer ? &integer->value : nullptr;
}

const bool* bool_of(const InitialValue& value) {
  if (value.base != InitBase::None || !value.constant) return nullptr;
  const auto* boolean = std::get_if<IrConstant::Bool>(&value.constant->node);
  return boolean ? &boolean->value : nullptr;
}

// A hex constant as the word it spells, right-aligned like a number.
IrConstant word_of_bytes(const std::vector<std::uint8_t>& bytes) {
  // Length alone picks the form here: 20 bytes make an `Address`, 19 or 21 make a `Hash`.
  if (bytes.size() == 20) {
    IrConstant::Address address;
    std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
    return address;
  }
  IrConstant::Hash hash;
  // The copy starts `bytes.size()` places before the end, so the two bytes 01 02 fill the last two
  // places. `eval` sends at most 32 bytes here; a source longer than the array would start writing
  // before it.
  std::copy(bytes.begin(), bytes.end(), hash.bytes.end() - static_cast<std::ptrdiff_t>(bytes.size()));
  return hash;
}

}  // namespace

std::optional<InitialValue> FieldInitialiser::evaluate(const parser::FieldDecl& field, const Ty& ty,
                                                       std::vector<zerlinth::diag::Diagnostic>& out) {
  // No diagnostic and no entry in `known_`: a later initialiser that reads this field is refused
  // in `eval_ident`.
  if (!field.init) return std::nullopt;
  const Ty* stored = &ty;
  // An encrypted field is judged by the type inside the ciphertext, so that an encrypted text is
  // still recognised as a byte string below.
  if (const auto* cipher = ty.get_if<Ty::Ciphertext>()) stored = &cipher->inner;
  Word word = eval(*field.init, 0);
  // A text or byte-string field is stored from a literal only.
  const bool literal = word.value.constant && (word.value.constant->get_if<IrConstant::Text>() != nullptr ||
                                               word.value.constant->get_if<IrConstant::Hex>() != nullptr);
  const bool byte_string = stored->is<Ty::Bytes>() || stored->is<Ty::Text>() || stored->is<Ty::PqKey>();
  if (!word.refusal && byte_string && ty.is<Ty::Ciphertext>()) {
    word.refusal = Refusal{field.init->span(), "texts and byte strings cannot be encrypted"};
  }
  // The test is on the kind of constant that came out: `1 + 2` for a text field evaluates to an
  // integer and is refused here. An earlier refusal is kept, so a field gets one diagnostic at
  // most.
  if (!word.refusal && byte_string && !literal) {
    word.refusal = Refusal{field.init->span(), "only a literal can be stored in a text or byte-string field"};
  }
  if (word.refusal) {
    out.push_back(word.refusal->negative
                      ? diag::negative_constant(word.refusal->at)
                      : diag::initialiser_not_evaluable(word.refusal->at, field.name.name, word.refusal->reason));
    return std::nullopt;
  }
  // Stored only after evaluation, so an initialiser that names its own field does not find itself.
  // A refused field never gets here, and fields that read it are refused in turn.
  known_.insert_or_assign(field.name.name, word.value);
  return word.value;
}

FieldInitialiser::Word FieldInitialiser::eval(const parser::Expr& expr, std::uint32_t depth) const {
  const Span at = expr.span();
  auto refuse = [&](std::string reason) { return Word{{}, Refusal{at, std::move(reason)}}; };
  auto constant = [](IrConstant c) { return Word{InitialValue{std::move(c), InitBase::None}, std::nullopt}; };
  // The outermost expression has depth 0, so depths 0 to 64 are evaluated and 65 is refused. This
  // bounds the recursion; parentheses and each operand of a chain such as `a + b + c` use up
  // levels too.
  if (depth > kMaxDepth) return refuse("the expression is nested too deeply");
  return std::visit(
      Overloaded{
          [&](const parser::LiteralExpr& e) {
            return std::visit(
                Overloaded{
                    [&](const parser::IntLiteral& v) { return constant(IrConstant::integer(v.value)); },
                    [&](const parser::BoolLiteral& v) { return constant(IrConstant::boolean(v.value)); },
                    [&](const parser::DurationLiteral& v) {
                      // 2^64 - 1 weeks still fits in 128 bits.
                      return constant(IrConstant::integer(u128{v.amount} * seconds_per_unit(v.unit)));
                    },
                    [&](const parser::BytesLiteral& v) {
                      // The checker's type is looked up by the literal's span. Without a recorded
                      // type the literal counts as unknown, and its length decides between a word
                      // and a `Hex` constant.
                      const Ty ty = types_.get_expr(at).value_or(Ty::unknown());
                      if (ty.is<Ty::Bytes>() || v.value.size() > 32) return constant(IrConstant::Hex{v.value});
                      return constant(word_of_bytes(v.value));
                    },
                    [&](const parser::TextLiteral& v) {
                      const Ty ty = types_.get_expr(at).value_or(Ty::unknown());
                      // A text that names a variant of its type is kept as the variant's number,
                      // so from here on it compares and stores like an integer.
                      if (auto number = types_.variant_index(ty, v.value)) return constant(IrConstant::integer(*number));
                      return constant(IrConstant::Text{v.value});
                    },
                },
                e.value);
          },
          [&](const parser::ParenExpr& e) { return eval(*e.inner, depth + 1); },
          [&](const parser::Ident& e) { return eval_ident(e); },
          [&](const parser::UnaryExpr& e) {
            Word operand = eval(*e.operand, depth + 1);
            if (operand.refusal) return operand;
            if (e.op == parser::UnaryOp::Not) {
              if (const bool* b = bool_of(operand.value)) return constant(IrConstant::boolean(!*b));
            } else if (e.op == parser::UnaryOp::Neg) {
              if (const u128* n = integer_of(operand.value)) {
                // `-0` is just 0 and passes. Any other negated integer is refused at once, so `5 +
                // -3` is refused although the sum would be 2.
                if (*n == 0) return operand;
                // The reason stays empty because the `negative` flag makes `evaluate` choose the
                // diagnostic that takes none.
                return Word{{}, Refusal{at, {}, true}};
              }
            }
            return refuse(std::string(kOnlyConstants));
          },
          [&](const parser::BinaryExpr& e) { return eval_binary(e, depth); },
          [&](const parser::IfExpr& e) {
            Word cond = eval(*e.cond, depth + 1);
            if (cond.refusal) return cond;
            const bool* b = bool_of(cond.value);
            if (!b) return refuse(std::string(kOnlyConstants));
            // Only the chosen branch is evaluated, so a division by zero in the other one is not
            // reported.
            return eval(*b ? *e.then_branch : *e.else_branch, depth + 1);
          },
          [&](const auto&) { return refuse(std::string(kOnlyConstants)); },
      },
      expr.node);
}

FieldInitialiser::Word FieldInitialiser::eval_ident(const parser::Ident& ident) const {
  auto refuse = [&](std::string reason) { return Word{{}, Refusal{ident.span, std::move(reason)}}; };
  // Names are resolved by their position in the source, not by their text, so the span must be the
  // one the resolver recorded.
  auto binding = bindings_.get(ident.span);
  if (!binding) return refuse(std::string(kOnlyConstants));
  if (const auto* builtin = binding->get_if<resolver::Binding::BuiltinValue>()) {
    switch (builtin->value) {
      // At deployment the caller is the deployer.
      case resolver::BuiltinValueKind::Deployer:
      // The constant stays empty: the base alone tells that the word is known only at deployment,
      // which also keeps `integer_of` from treating it as a number.
      case resolver::BuiltinValueKind::Caller: return Word{InitialValue{std::nullopt, InitBase::Deployer}, std::nullopt};
      case resolver::BuiltinValueKind::Now: return Word{InitialValue{std::nullopt, InitBase::DeploymentTime}, std::nullopt};
      case resolver::BuiltinValueKind::ZeroAddress:
        return Word{InitialValue{IrConstant::Address{}, InitBase::None}, std::nullopt};
      default: break;
    }
    return refuse("`" + ident.name + "` has no value at deployment");
  }
  if (binding->is<resolver::Binding::Field>()) {
    auto found = known_.find(ident.name);
    // The copy keeps its base, so a field initialised with `now` is read as the deployment's time
    // and not as a number.
    if (found != known_.end()) return Word{found->second, std::nullopt};
    return refuse("`" + ident.name + "` has no initial value before this field");
  }
  return refuse(std::string(kOnlyConstants));
}

FieldInitialiser::Word FieldInitialiser::eval_binary(const parser::BinaryExpr& binary, std::uint32_t depth) const {
  using parser::BinaryOp;
  auto refuse = [&](std::string reason) { return Word{{}, Refusal{binary.span, std::move(reason)}}; };
  auto constant = [](IrConstant c) { return Word{InitialValue{std::move(c), InitBase::None}, std::nullopt}; };
  // Both sides are evaluated before the operator is looked at, so `And` and `Or` do not
  // short-circuit: a refused right side refuses the whole even when the left side settles the
  // answer. If both sides would be refused, the left one is reported.
  Word left = eval(*binary.lhs, depth + 1);
  if (left.refusal) return left;
  Word right = eval(*binary.rhs, depth + 1);
  if (right.refusal) return right;

  const u128* l = integer_of(left.value);
  const u128* r = integer_of(right.value);
  // `now + 30 days`: the deployment's time plus a constant.
  if (binary.op == BinaryOp::Add && left.value.base == InitBase::DeploymentTime && r) {
    const u128* offset = left.value.constant ? integer_of(InitialValue{left.value.constant, InitBase::None}) : nullptr;
    const u128 base = offset ? *offset : 0;
    if (kU128Max - base < *r) return refuse("the value is too large to compute at compile time");
    return Word{InitialValue{IrConstant::integer(base + *r), InitBase::DeploymentTime}, std::nullopt};
  }
  // The mirrored form, constant first. A right side that already carries an offset, as in `5 +
  // (now + 3)`, does not match and ends in the refusal at the bottom.
  if (binary.op == BinaryOp::Add && right.value.base == InitBase::DeploymentTime && l && !right.value.constant) {
    return Word{InitialValue{IrConstant::integer(*l), InitBase::DeploymentTime}, std::nullopt};
  }
  if (l && r) {
    switch (binary.op) {
      case BinaryOp::Add:
        // Compares against the room left before adding, so the sum is never formed when it would
        // not fit: with `l` two below the maximum, `r` = 2 passes and `r` = 3 is refused.
        if (kU128Max - *l < *r) return refuse("the value is too large to compute at compile time");
        return constant(IrConstant::integer(*l + *r));
      case BinaryOp::Sub:
        if (*l < *r) return refuse("the subtraction goes below zero, so the deployment would revert");
        return constant(IrConstant::integer(*l - *r));
      case BinaryOp::Mul:
        // The zero test must come first because the limit divides by `*l`. For `l` = 2 the limit
        // is 2^127 - 1, so `r` = 2^127, whose product would be 2^128, is refused.
        if (*l != 0 && *r > kU128Max / *l) return refuse("the value is too large to compute at compile time");
        return constant(IrConstant::integer(*l * *r));
      case BinaryOp::Div:
      case BinaryOp::Mod:
        // Checked before either operator runs; otherwise the compiler itself would divide by zero.
        // Past this, `7 / 2` gives 3 and `7 % 2` gives 1.
        if (*r == 0) return refuse("it divides by zero, so the deployment would revert");
        return constant(IrConstant::integer(binary.op == BinaryOp::Div ? *l / *r : *l % *r));
      case BinaryOp::Eq: return constant(IrConstant::boolean(*l == *r));
      case BinaryOp::Ne: return constant(IrConstant::boolean(*l != *r));
      case BinaryOp::Lt: return constant(IrConstant::boolean(*l < *r));
      case BinaryOp::Le: return constant(IrConstant::boolean(*l <= *r));
      case BinaryOp::Gt: return constant(IrConstant::boolean(*l > *r));
      case BinaryOp::Ge: return constant(IrConstant::boolean(*l >= *r));
      default: break;
    }
  }
  const bool* lb = bool_of(left.value);
  const bool* rb = bool_of(right.value);
  // Reached with two booleans, since no value is both an integer and a boolean. Addresses, hashes
  // and texts match neither group, so even `==` between two of them is refused below.
  if (lb && rb) {
    switch (binary.op) {
      case BinaryOp::And: return constant(IrConstant::boolean(*lb && *rb));
      case BinaryOp::Or: return constant(IrConstant::boolean(*lb || *rb));
      case BinaryOp::Eq: return constant(IrConstant::boolean(*lb == *rb));
      case BinaryOp::Ne: return constant(IrConstant::boolean(*lb != *rb));
      default: break;
    }
  }
  return refuse(std::string(kOnlyConstants));
}

}  // namespace zerlinth::lower
