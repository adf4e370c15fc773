// `Math.sum`, `Math.avg` and `Math.median` over a list of amounts, written as loops over its
// elements: a checked sum, the average rounded down, and the lower median; and `x in xs`, a
// loop that stops at the first equal element.
#include "lower/builder.h"
#include "lower/diag.h"

namespace zerlinth::lower {

using ir::IrConstant;
using ir::Opcode;
using types::PrivacyDomain;
using types::Ty;
using zerlinth::diag::Span;

// Emits IR loops that work out a result over a list at run time, and returns the `Value` that will
// hold it. Loop state travels as block parameters: a jump or branch supplies the arguments in the
// order the target's parameters were added. Blocks and parameters are created first, then
// `switch_to` picks the block that receives the next instructions and `set_terminator` ends it.
// Both methods finish switched to their exit block, so the caller's next code follows the loop.
std::optional<Value> Builder::lower_list_statistic(FunctionLowering& fb, std::string_view method,
                                                   const parser::CallExpr& call) {
  // Declines before anything is lowered, so a name not handled here leaves no code behind.
  if (method != "sum" && method != "avg" && method != "median") return std::nullopt;
  const Span span = call.span;
  if (call.args.size() != 1) return zero(fb, Ty::amount(), span);
  const Value list = lower_expr(fb, call.args.front());
  // The result type defaults to an amount; comparisons have to pass `Ty::boolean()` themselves.
  auto op = [&](Opcode::Kind kind, Value a, Value b, Ty result = Ty::amount()) {
    return fb.emit_value(kind, {a, b}, std::move(result), PrivacyDomain::Plaintext, span);
  };
  auto word = [&](unsigned value) { return fb.emit_const(IrConstant::integer(value), Ty::amount(), span); };
  auto param = [&](BlockId block) { return fb.add_block_param(block, Ty::amount(), PrivacyDomain::Plaintext, span); };
  // Read once ahead of the loops, so every block below can use the same length.
  const Value n = fb.emit_value(Opcode::ListLength, {list}, Ty::amount(), PrivacyDomain::Plaintext, span);
  const Value zero_word = word(0);
  const Value one = word(1);
  // The read lands in whichever block is current, so this must be called after switching to the
  // block whose index test has passed.
  auto element = [&](Value index) {
    return fb.emit_value(Opcode::ListGet, {list, index}, Ty::amount(), PrivacyDomain::Plaintext, span);
  };

  if (method != "median") {
    // The sum reverts past 2^256 - 1; the average of no elements divides by zero and reverts.
    const BlockId header = fb.create_block(span);
    const BlockId body = fb.create_block(span);
    const BlockId exit = fb.create_block(span);
    // The order index, then total, fixes the argument order of both jumps to the header.
    const Value index = param(header);
    const Value total = param(header);
    fb.set_terminator(ir::Terminator::Jump{header, {zero_word, zero_word}});
    fb.switch_to(header);
    // The test comes before the first read, so an empty list goes straight to `exit` with a total
    // of 0, which is what `sum` returns.
    fb.set_terminator(ir::Terminator::Branch{op(Opcode::Lt, index, n, Ty::boolean()), body, exit, {}, {}});
    fb.switch_to(body);
    // For the list 4, 6, 9 the total goes 0, 4, 10, 19, and `avg` then gives 19 / 3 = 6. Only the
    // total needs the checked addition: the index is below `n` here, so adding one cannot wrap.
    const Value added = op(Opcode::AddChecked, total, element(index));
    fb.set_terminator(ir::Terminator::Jump{header, {op(Opcode::Add, index, one), added}});
    fb.switch_to(exit);
    return method == "sum" ? total : op(Opcode::Div, total, n);
  }

  // The lower median: the element with at most k smaller ones and more than k smaller or
  // equal ones, k = (n - 1) / 2, found without sorting (the list is a value, never written).
  fb.emit_effect(Opcode::Assert, {op(Opcode::Gt, n, zero_word, Ty::boolean())}, span);
  // The assertion before this guarantees `n` is at least 1, so the subtraction cannot wrap. The
  // shift by one halves: 4 elements give `k` = 1 and 5 give `k` = 2, a position counted from 0 in
  // sorted order.
  const Value k = op(Opcode::ShiftRight, op(Opcode::Sub, n, one), one);
  const BlockId outer = fb.create_block(span);
  const BlockId pick = fb.create_block(span);
  const BlockId inner = fb.create_block(span);
  const BlockId count = fb.create_block(span);
  const BlockId decide = fb.create_block(span);
  const BlockId exit = fb.create_block(span);
  const Value i = param(outer);
  const Value j = param(inner);
  const Value smaller = param(inner);
  const Value equal = param(inner);
  // A parameter because two edges lead to `exit`: `decide` passes the element found, and `outer`
  // must pass something as well, so it passes zero.
  const Value median = param(exit);
  fb.set_terminator(ir::Terminator::Jump{outer, {zero_word}});
  fb.switch_to(outer);
  // Some element always qualifies, so the search ends at `exit` before `i` reaches `n`.
  fb.set_terminator(ir::Terminator::Branch{op(Opcode::Lt, i, n, Ty::boolean()), pick, exit, {}, {zero_word}});
  fb.switch_to(pick);
  const Value x = element(i);
  // The position and both counts restart at zero for each candidate. Each candidate is compared
  // with the whole list, itself included, so the cost can grow with the square of the length.
  fb.set_terminator(ir::Terminator::Jump{inner, {zero_word, zero_word, zero_word}});
  fb.switch_to(inner);
  fb.set_terminator(ir::Terminator::Branch{op(Opcode::Lt, j, n, Ty::boolean()), count, decide, {}, {}});
  fb.switch_to(count);
  const Value y = element(j);
  // The comparison's result is added as 0 or 1, which counts without another branch.
  const Value less = op(Opcode::Add, smaller, op(Opcode::Lt, y, x, Ty::boolean()));
  const Value same = op(Opcode::Add, equal, op(Opcode::Eq, y, x, Ty::boolean()));
  fb.set_terminator(ir::Terminator::Jump{inner, {op(Opcode::Add, j, one), less, same}});
  fb.switch_to(decide);
  // For 7, 1, 3 `k` is 1. Candidate 7 has 2 smaller and fails this test; 1 has 0 smaller and 1
  // equal, and fails the next, as 1 < 1 is false; 3 has 1 smaller and 1 equal and passes both.
  // Counting equal elements lets a repeated value qualify.
  const Value at_most_k = op(Opcode::Le, smaller, k, Ty::boolean());
  const Value past_k = op(Opcode::Lt, k, op(Opcode::Add, smaller, equal), Ty::boolean());
  const Value found = op(Opcode::LogicalAnd, at_most_k, past_k, Ty::boolean());
  fb.set_terminator(ir::Terminator::Branch{found, exit, outer, {x}, {op(Opcode::Add, i, one)}});
  fb.switch_to(exit);
  return median;
}

Value Builder::lower_membership(FunctionLowering& fb, const parser::BinaryExpr& binary) {
  const Span span = binary.span;
  // The needle is lowered once, before the list and outside the loop, so its code does not run
  // again for each element.
  const Value needle = lower_expr(fb, *binary.lhs);
  const Value list = lower_place(fb, *binary.rhs);
  // A right side that is not a list leaves the element type unknown, which fails the test below
  // and is reported like an element that cannot be compared.
  const auto* list_ty = fb.type_of(list).get_if<Ty::List>();
  // Words and texts compare by value; a struct, a list or a ciphertext handle would not.
  const Ty element = list_ty ? list_ty->element : Ty::unknown();
  const bool comparable = element.is<Ty::Amount>() || element.is<Ty::Time>() || element.is<Ty::Duration>() ||
                          element.is<Ty::Hash>() || element.is<Ty::Address>() || element.is<Ty::Bool>() ||
                          element.is<Ty::Choice>() || element.is<Ty::Text>() || element.is<Ty::Bytes>();
  if (!comparable) {
    report(diag::membership_unimplemented(span));
    // A boolean is still returned after the report, so lowering can carry on and find further
    // problems.
    return zero(fb, Ty::boolean(), span);
  }
  const Value n = fb.emit_value(Opcode::ListLength, {list}, Ty::amount(), PrivacyDomain::Plaintext, span);
  const BlockId header = fb.create_block(span);
  const BlockId body = fb.create_block(span);
  const BlockId next = fb.create_block(span);
  const BlockId found = fb.create_block(span);
  const BlockId missing = fb.create_block(span);
  const BlockId exit = fb.create_block(span);
  const Value index = fb.add_block_param(header, Ty::amount(), PrivacyDomain::Plaintext, span);
  // Merges the two outcomes: `found` passes true and `missing` passes false.
  const Value result = fb.add_block_param(exit, Ty::boolean(), PrivacyDomain::Plaintext, span);
  fb.set_terminator(ir::Terminator::Jump{header, {fb.emit_const(IrConstant::integer(0), Ty::amount(), span)}});
  fb.switch_to(header);
  const Value more = fb.emit_value(Opcode::Lt, {index, n}, Ty::boolean(), PrivacyDomain::Plaintext, span);
  // With an empty list 0 < 0 fails at once and the answer is false, without reading an element.
  fb.set_terminator(ir::Terminator::Branch{more, body, missing, {}, {}});
  fb.switch_to(body);
  const Value item = fb.emit_value(Opcode::ListGet, {list, index}, element, PrivacyDomain::Plaintext, span);
  const Value same = fb.emit_value(Opcode::Eq, {needle, item}, Ty::boolean(), PrivacyDomain::Plaintext, span);
  // Searching 4, 6, 9 for 6 goes to `next` after the 4 and to `found` at the 6; the 9 is never
  // read.
  fb.set_terminator(ir::Terminator::Branch{same, found, next, {}, {}});
  fb.switch_to(next);
  const Value one = fb.emit_const(IrConstant::integer(1), Ty::amount(), span);
  const Value after = fb.emit_value(Opcode::Add, {index, one}, Ty::amount(), PrivacyDomain::Plaintext, span);
  fb.set_terminator(ir::Terminator::Jump{header, {after}});
  fb.switch_to(found);
  fb.set_terminator(ir::Terminator::Jump{exit, {fb.emit_const(IrConstant::boolean(true), Ty::boolean(), span)}});
  fb.switch_to(missing);
  fb.set_terminator(ir::Terminator::Jump{exit, {fb.emit_const(IrConstant::boolean(false), Ty::boolean(), span)}});
  fb.switch_to(exit);
  return result;
}

}  // namespace zerlinth::lower
