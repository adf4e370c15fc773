/*
 * Computes operations on constants at compile time. The fold walks the blocks and hands each
 * candidate instruction to the evaluator, which looks up the operands' constants and chooses the
 * rule by their kind. A result becomes a fresh constant in a replacement map, which later lookups
 * in the same walk read and which is applied to the function once at the end. An empty result at
 * any level leaves the instruction to run as it is.
 */
#include "opt/constant_fold.h"

#include "support/dense_table.h"
#include "support/u128.h"

namespace zerlinth::opt::constant_fold {
namespace {

using ir::IrConstant;
using ir::Opcode;

// Every fold stays exact: the back end computes in 256 bits, so a 128-bit result that
// wrapped or was truncated would differ from what the contract computes.
std::optional<u128> integer_result(Opcode::Kind kind, u128 a, u128 b) {
  switch (kind) {
    case Opcode::Add:
    case Opcode::AddChecked:
      // Compared by subtraction because `a + b` would itself wrap: with `b` = 1, only the largest
      // `a` is refused.
      if (a > kU128Max - b) return std::nullopt;
      return a + b;
    case Opcode::Sub:
    case Opcode::SubChecked:
      if (b > a) return std::nullopt;
      return a - b;
    case Opcode::Mul:
    case Opcode::MulChecked:
      // The zero test comes first because the limit is found by dividing by `a`. With `a` = 2^64
      // the limit is 2^64 - 1, so `b` = 2^64 is refused.
      if (a != 0 && b > kU128Max / a) return std::nullopt;
      return a * b;
    case Opcode::Div:
      if (b == 0) return std::nullopt;
      return a / b;
    case Opcode::Mod:
      if (b == 0) return std::nullopt;
      return a % b;
    case Opcode::BitAnd:
      return a & b;
    case Opcode::BitOr:
      return a | b;
    case Opcode::BitXor:
      return a ^ b;
    case Opcode::ShiftLeft: {
      if (b >= 128) return std::nullopt;
      // Shifting back reveals lost bits: 3 << 127 keeps only bit 127, which comes back as 1 and
      // not 3, so it is not folded, while 1 << 127 is.
      u128 shifted = a << static_cast<unsigned>(b);
      // Bits shifted out of 128 are still there in the contract's 256-bit word.
      if ((shifted >> static_cast<unsigned>(b)) != a) return std::nullopt;
      return shifted;
    }
    case Opcode::ShiftRight:
      if (b >= 128) return std::nullopt;
      return a >> static_cast<unsigned>(b);
    default:
      return std::nullopt;
  }
}

std::optional<bool> comparison(Opcode::Kind kind, u128 a, u128 b) {
  switch (kind) {
    case Opcode::Eq: return a == b;
    case Opcode::Ne: return a != b;
    case Opcode::Lt: return a < b;
    case Opcode::Le: return a <= b;
    case Opcode::Gt: return a > b;
    case Opcode::Ge: return a >= b;
    default: return std::nullopt;
  }
}

// The widest constant the back end can push is one 32-byte word.
constexpr std::size_t kMaxPushedBytes = 32;

std::optional<IrConstant> binary(Opcode::Kind kind, const IrConstant& left, const IrConstant& right) {
  if (const auto* a = left.get_if<IrConstant::Integer>()) {
    const auto* b = right.get_if<IrConstant::Integer>();
    if (!b) return std::nullopt;
    // The test is whether a comparison took place, not its outcome: 5 < 3 folds to the constant
    // false. Other opcodes give nothing here and fall through to the arithmetic.
    if (std::optional<bool> truth = comparison(kind, a->value, b->value)) return IrConstant::boolean(*truth);
    if (std::optional<u128> value = integer_result(kind, a->value, b->value)) return IrConstant::integer(*value);
    return std::nullopt;
  }
  if (const auto* a = left.get_if<IrConstant::Bool>()) {
    const auto* b = right.get_if<IrConstant::Bool>();
    if (!b) return std::nullopt;
    if (kind == Opcode::LogicalAnd) return IrConstant::boolean(a->value && b->value);
    if (kind == Opcode::LogicalOr) return IrConstant::boolean(a->value || b->value);
    return std::nullopt;
  }
  if (const auto* a = left.get_if<IrConstant::Text>()) {
    const auto* b = right.get_if<IrConstant::Text>();
    if (!b || kind != Opcode::TextConcat) return std::nullopt;
    return IrConstant::Text{a->value + b->value};
  }
  if (const auto* a = left.get_if<IrConstant::Hex>()) {
    const auto* b = right.get_if<IrConstant::Hex>();
    // Joining 20 and 12 bytes gives exactly 32 and folds; 20 and 13 do not.
    if (!b || kind != Opcode::BytesConcat || a->bytes.size() + b->bytes.size() > kMaxPushedBytes) return std::nullopt;
    IrConstant::Hex joined{a->bytes};
    joined.bytes.insert(joined.bytes.end(), b->bytes.begin(), b->bytes.end());
    return joined;
  }
  return std::nullopt;
}

}  // namespace

std::optional<IrConstant> evaluate(const ir::IrFunction& function, const ir::Instr& instr, const Replacements* folded) {
  auto operand_constant = [&](ir::Value value) {
    return constant_of(function, folded ? canonical(*folded, value) : value);
  };
  const Opcode::Kind kind = instr.opcode.kind();
  if (instr.operands.size() == 1 && kind == Opcode::LogicalNot) {
    const IrConstant* operand = operand_constant(instr.operands[0]);
    const auto* truth = operand ? operand->get_if<IrConstant::Bool>() : nullptr;
    if (!truth) return std::nullopt;
    return IrConstant::boolean(!truth->value);
  }
  if (instr.operands.size() != 2) return std::nullopt;
  const IrConstant* left = operand_constant(instr.operands[0]);
  // The right operand is looked up only when the left is a constant, so the one null test below
  // covers both.
  const IrConstant* right = left ? operand_constant(instr.operands[1]) : nullptr;
  if (!right) return std::nullopt;
  return binary(kind, *left, *right);
}

Replacements fold(ir::IrFunction& function) {
  // Folding a result nobody reads would only add a constant every iteration.
  const std::uint32_t numbered = next_value_number(function);
  DenseTable<std::uint8_t> used(numbered);
  auto use = [&](ir::Value value) { used.at(value.index) = 1; };
  auto is_used = [&](ir::Value value) { return used.get(value.index) != 0; };
  for (const ir::IrBlock& block : function.blocks) {
    for (const ir::Instr& instr : block.instrs) {
      for (ir::Value value : instr.operands) use(value);
    }
    for (ir::Value value : terminator_uses(block.terminator)) use(value);
  }
  // These annotations name a value without being an instruction, so the walk over operands above
  // does not see the use.
  for (const ir::IrAnnotation& annotation : function.annotations) {
    if (const auto* precompute = annotation.get_if<ir::IrAnnotation::Precompute>()) use(precompute->value);
  }
  Replacements replacements;
  // New constants are numbered from the first free number, so they cannot collide with values the
  // function already has.
  std::uint32_t next = numbered;
  for (std::size_t position : block_order(function)) {
    for (const ir::Instr& instr : function.blocks[position].instrs) {
      if (!instr.result || instr.metadata.opaque || !is_used(*instr.result)) continue;
      // Passing the map lets chains fold: for `x = 2 + 3` and `y = x * 4`, `x` is mapped to 5
      // first, then `y` reads 5 and becomes 20.
      std::optional<IrConstant> folded = evaluate(function, instr, &replacements);
      if (!folded) continue;
      const ir::Value result = *instr.result;
      // The constant takes over the type, privacy domain and span recorded for the result it
      // replaces. Without a recorded domain it is plaintext, and without a recorded span it gets
      // the instruction's own.
      auto domain = function.value_domains.find(result);
      auto span = function.value_spans.find(result);
      replacements.emplace(
          result, fresh_const(function, next, std::move(*folded), function.type_of(result),
                              domain == function.value_domains.end() ? types::PrivacyDomain::Plaintext : domain->second,
                              span == function.value_spans.end() ? instr.span : span->second));
    }
  }
  return replacements;
}

bool run_function(ir::IrFunction& function) {
  return apply_replacements(function, fold(function));
}

}  // namespace zerlinth::opt::constant_fold
