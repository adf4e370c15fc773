// `match` on a choice, as a statement and as an expression: a chain of comparisons of the
// value with the variants the arms name, in the order written. Every variant has exactly one
// arm, so the last arm needs no comparison: a choice holds the number of one of its variants.
#include <algorithm>

#include "lower/builder.h"
#include "lower/diag.h"
#include "support/limits.h"
#include "support/overloaded.h"

namespace zerlinth::lower {

using namespace ir;

using zerlinth::diag::Span;
using types::PrivacyDomain;
using types::Ty;

namespace {

const parser::TextLiteral* text_pattern(const parser::Expr& pattern) {
  const parser::Expr* inner = &pattern;
  while (const auto* paren = std::get_if<parser::ParenExpr>(&inner->node)) inner = &*paren->inner;
  const auto* literal = std::get_if<parser::LiteralExpr>(&inner->node);
  return literal ? std::get_if<parser::TextLiteral>(&literal->value) : nullptr;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> Builder::match_variants(const Ty& scrutinee,
                                                                 const std::vector<const parser::Expr*>& patterns,
                                                                 Span at) {
  const types::ChoiceTypeInfo* choice = types().choice_of(scrutinee);
  if (!choice) {
    report(diag::match_not_on_choice(at, scrutinee.render(types())));
    return std::nullopt;
  }
  std::vector<std::uint32_t> numbers;
  std::vector<bool> named(choice->variants.size(), false);
  bool refused = false;
  for (const parser::Expr* pattern : patterns) {
    const parser::TextLiteral* text = text_pattern(*pattern);
    const std::optional<std::uint32_t> number = text ? types().variant_index(scrutinee, text->value) : std::nullopt;
    if (!number) {
      // The type checker has refused a text that names no variant; what is left is a value
      // computed at run time, which no arm can be checked against before the program runs.
      report(diag::match_arm_not_variant(pattern->span()));
      refused = true;
      continue;
    }
    if (named[*number]) {
      report(diag::match_variant_repeated(pattern->span(), text->value));
      refused = true;
      continue;
    }
    named[*number] = true;
    numbers.push_back(*number);
  }
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!named[i]) missing.push_back(choice->variants[i]);
  }
  if (!missing.empty() && !refused) report(diag::match_missing_variants(at, missing));
  if (refused || !missing.empty()) return std::nullopt;
  // Empty only for a choice without values (a `choice` parameter written without the field's
  // name) matched with no arms.
  return numbers;
}

template <class Arm>
void Builder::lower_match_arms(FunctionLowering& fb, Value value, const std::vector<std::uint32_t>& numbers,
                               const std::vector<const parser::Expr*>& patterns, Span at, Arm&& lower_arm) {
  const Ty ty = fb.type_of(value);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i + 1 == numbers.size()) {
      lower_arm(i);
      break;
    }
    const Span pattern = patterns[i]->span();
    Value variant = fb.emit_const(IrConstant::integer(numbers[i]), ty, pattern);
    Value same = fb.emit_value(Opcode::Eq, {value, variant}, Ty::boolean(), PrivacyDomain::Plaintext, pattern);
    BlockId arm = fb.create_block(at);
    BlockId next = fb.create_block(at);
    fb.set_terminator(Terminator::Branch{same, arm, next, {}, {}});
    fb.switch_to(arm);
    lower_arm(i);
    fb.switch_to(next);
  }
}

void Builder::lower_match(FunctionLowering& fb, const parser::MatchStmt& stmt) {
  if (stmt_depth_ >= limits::kMaxStmtDepth) return;
  Value value = lower_expr(fb, stmt.scrutinee);
  std::vector<const parser::Expr*> patterns;
  for (const parser::MatchArm& arm : stmt.arms) patterns.push_back(&arm.pattern);
  const std::optional<std::vector<std::uint32_t>> numbers = match_variants(fb.type_of(value), patterns, stmt.span);
  if (!numbers || numbers->empty()) return;

  ++stmt_depth_;
  // Every arm starts from the locals as they were before the statement, as in `if`.
  const std::unordered_map<resolver::LocalId, Value> before = fb.locals;
  const bool reachable = fb.reachable;
  BlockId merge = fb.create_block(stmt.span);
  std::vector<Arrival> arrivals;
  lower_match_arms(fb, value, *numbers, patterns, stmt.span, [&](std::size_t i) {
    fb.locals = before;
    fb.reachable = reachable;
    std::visit(Overloaded{
                   [&](const parser::Block& block) { lower_block(fb, block); },
                   [&](const Box<parser::Stmt>& single) { lower_stmt(fb, *single); },
               },
               stmt.arms[i].body);
    jump_to_join(fb, merge, arrivals);
  });
  join_locals(fb, merge, before, arrivals, stmt.span);
  fb.reachable = fb.reachable && reachable;
  --stmt_depth_;
}

Value Builder::lower_match_expr(FunctionLowering& fb, const parser::MatchExpr& match, const Ty& ty) {
  Value value = lower_expr(fb, *match.scrutinee);
  std::vector<const parser::Expr*> patterns;
  for (const parser::MatchExprArm& arm : match.arms) patterns.push_back(&arm.pattern);
  const std::optional<std::vector<std::uint32_t>> numbers = match_variants(fb.type_of(value), patterns, match.span);
  if (numbers && numbers->empty()) report(diag::match_missing_variants(match.span, {}));
  if (!numbers || numbers->empty()) return zero(fb, ty, match.span);

  BlockId merge = fb.create_block(match.span);
  Value result = fb.add_block_param(merge, ty, types::domain_of(ty), match.span);
  lower_match_arms(fb, value, *numbers, patterns, match.span, [&](std::size_t i) {
    // An arm may create blocks of its own: the jump leaves from wherever it ends.
    Value arm = lower_expr(fb, match.arms[i].result);
    fb.set_terminator(Terminator::Jump{merge, {arm}});
  });
  fb.switch_to(merge);
  return result;
}

}  // namespace zerlinth::lower
