/*
 * Checks that syntax tree nodes copy, move, destroy and report spans correctly, including trees a
 * million levels deep. The trees are built by hand, without the parser, so the offsets are those
 * of an imagined source text. Deep trees are built and walked with loops, because a recursion over
 * a million levels could overflow the stack in the test itself.
 */
#include "parser/ast.h"

#include <gtest/gtest.h>

namespace zerlinth::parser {
namespace {

Span at(std::uint32_t start, std::uint32_t end) { return Span{diag::SourceId{0}, start, end}; }

Expr ident(std::string name, std::uint32_t start) {
  const auto end = static_cast<std::uint32_t>(start + name.size());
  return Expr(Ident{std::move(name), at(start, end)});
}

// x + x + ... + x with `count` operators, built left-nested without recursion.
Expr left_chain(std::size_t count) {
  Expr chain = ident("x", 0);
  for (std::size_t i = 0; i < count; ++i) {
    // The imagined text is x+x+x without spaces, so each operator adds two characters: i = 0 ends
    // at 3 with its right operand at 2, and i = 999'999 ends at 2'000'001.
    const auto end = static_cast<std::uint32_t>(2 * i + 3);
    chain = Expr(BinaryExpr{BinaryOp::Add, Box<Expr>(std::move(chain)), Box<Expr>(ident("x", end - 1)), at(0, end)});
  }
  return chain;
}

TEST(Ast, ParenSpanLooksThroughEveryLayer) {
  Expr inner = ident("x", 2);
  Expr twice = Expr(ParenExpr{Box<Expr>(Expr(ParenExpr{Box<Expr>(std::move(inner))}))});
  // ParenExpr is given no span here, so the answer has to come from the x inside both layers.
  EXPECT_EQ(twice.span(), at(2, 3));
}

TEST(Ast, MillionNodeChainCopiesAndDestroysWithoutDeepRecursion) {
  Expr chain = left_chain(1'000'000);
  Expr copy = chain;
  EXPECT_EQ(copy.span(), at(0, 2'000'001));
  // The copy is deep: the innermost operand is reachable and distinct from the original's.
  const Expr* original_step = &chain;
  const Expr* copied_step = &copy;
  std::size_t depth = 0;
  while (const auto* binary = std::get_if<BinaryExpr>(&copied_step->node)) {
    const auto& original_binary = std::get<BinaryExpr>(original_step->node);
    // Compares addresses, so a copy that shared a node at this level would fail.
    ASSERT_NE(&*binary->lhs, &*original_binary.lhs);
    copied_step = &*binary->lhs;
    original_step = &*original_binary.lhs;
    ++depth;
  }
  EXPECT_EQ(depth, 1'000'000u);
  EXPECT_EQ(std::get<Ident>(copied_step->node).name, "x");
  Expr assigned;
  assigned = copy;
  EXPECT_EQ(assigned.span(), copy.span());
}

TEST(Ast, CopiesCallArgumentsAndMatchArms) {
  std::vector<Expr> args;
  args.push_back(ident("a", 2));
  args.push_back(left_chain(3));
  std::vector<MatchExprArm> arms;
  arms.push_back(MatchExprArm{ident("p", 10), ident("r", 15), at(10, 16)});
  Expr call(CallExpr{Box<Expr>(ident("f", 0)), std::move(args), at(0, 9)});
  Expr match(MatchExpr{Box<Expr>(std::move(call)), std::move(arms), at(0, 20)});
  Expr copy = match;
  const auto& copied = std::get<MatchExpr>(copy.node);
  ASSERT_EQ(copied.arms.size(), 1u);
  EXPECT_EQ(std::get<Ident>(copied.arms[0].result.node).name, "r");
  EXPECT_EQ(copied.arms[0].span, at(10, 16));
  const auto& copied_call = std::get<CallExpr>(copied.scrutinee->node);
  ASSERT_EQ(copied_call.args.size(), 2u);
  EXPECT_EQ(std::get<Ident>(copied_call.args[0].node).name, "a");
  EXPECT_EQ(copied_call.args[1].span(), at(0, 7));
}

TEST(Ast, MovingAChildIntoItsParentKeepsTheChild) {
  Expr chain = left_chain(3);
  // lhs lives in a box owned by chain, so the assignment below must take the child out before the
  // old tree is destroyed. The child has two operators and ends at 5.
  Expr& lhs = *std::get<BinaryExpr>(chain.node).lhs;
  chain = std::move(lhs);
  EXPECT_EQ(chain.span(), at(0, 5));
}

TEST(Ast, MillionStepLValueCopiesAndDestroys) {
  LValue target(Ident{"x", at(0, 1)});
  // Moves the path into its new outer step; copying it each round would make the loop quadratic.
  for (int i = 0; i < 1'000'000; ++i) target = LValue(FieldLValue{Box<LValue>(std::move(target)), Ident{"f", at(0, 1)}});
  LValue copy = target;
  std::size_t depth = 0;
  const LValue* step = &copy;
  while (const auto* field = std::get_if<FieldLValue>(&step->node)) {
    step = &*field->base;
    ++depth;
  }
  EXPECT_EQ(depth, 1'000'000u);
  EXPECT_EQ(std::get<Ident>(step->node).name, "x");
}

}  // namespace
}  // namespace zerlinth::parser
