/*
 * Implements copying, destruction and source spans for the syntax tree, plus the spelling of its
 * operators and principals. Trees can be very deep, so expression copying works from a list of
 * pending nodes, and destruction switches to one past a fixed depth. Both find the children
 * through a single walk, `for_each_child`, whose order must be the same for a node and its copy.
 * Assignment targets form a plain chain through their bases and are handled by loops along it.
 * Assignments build or take out the new value before dropping the old one, so the source may be
 * part of the target.
 */
#include "parser/ast.h"

#include <memory>
#include <type_traits>
#include <variant>

#include "support/overloaded.h"
#include "support/limits.h"

namespace zerlinth::parser {

namespace {

// Depends on a template parameter, so the `static_assert` that uses it fails only when that branch
// is instantiated, not whenever the template is parsed.
template <class>
inline constexpr bool kAlwaysFalse = false;


// Calls `visit(Expr*)` for each direct child expression of `node` in source order; an
// emptied (moved-from) box gives nullptr. `Node` is an alternative of `Expr::Node`,
// const or not; a new alternative without a case here fails to compile.
template <class Node, class Visit>
void for_each_child(Node& node, Visit&& visit) {
  using N = std::remove_const_t<Node>;
  // An emptied box is still reported, as nullptr, so that a child keeps its place in the sequence
  // and `schedule_children` can pair children by position.
  auto boxed = [&](auto& box) { visit(box.has_value() ? &*box : nullptr); };
  if constexpr (std::is_same_v<N, LiteralExpr> || std::is_same_v<N, Ident>) {
    // leaves
  } else if constexpr (std::is_same_v<N, BinaryExpr>) {
    boxed(node.lhs);
    boxed(node.rhs);
  } else if constexpr (std::is_same_v<N, UnaryExpr>) {
    boxed(node.operand);
  } else if constexpr (std::is_same_v<N, CallExpr>) {
    boxed(node.callee);
    for (auto& arg : node.args) visit(&arg);
  } else if constexpr (std::is_same_v<N, FieldExpr>) {
    boxed(node.object);
  } else if constexpr (std::is_same_v<N, IndexExpr>) {
    boxed(node.object);
    boxed(node.index);
  } else if constexpr (std::is_same_v<N, SliceExpr>) {
    boxed(node.object);
    boxed(node.start_index);
    boxed(node.end_index);
  } else if constexpr (std::is_same_v<N, ListExpr>) {
    for (auto& element : node.elements) visit(&element);
  } else if constexpr (std::is_same_v<N, ParenExpr> || std::is_same_v<N, EncryptedExpr>) {
    boxed(node.inner);
  } else if constexpr (std::is_same_v<N, IfExpr>) {
    boxed(node.cond);
    boxed(node.then_branch);
    boxed(node.else_branch);
  } else if constexpr (std::is_same_v<N, MatchExpr>) {
    boxed(node.scrutinee);
    for (auto& arm : node.arms) {
      visit(&arm.pattern);
      visit(&arm.result);
    }
  } else if constexpr (std::is_same_v<N, LambdaExpr>) {
    boxed(node.body);
  } else {
    static_assert(kAlwaysFalse<N>, "every expression alternative needs a case");
  }
}

// `E` may be const or not, and the visitor receives child pointers of the same constness. Copying
// reads its source this way, while destruction moves children out.
template <class E, class Visit>
void for_each_child_of(E& expr, Visit&& visit) {
  std::visit([&](auto& node) { for_each_child(node, visit); }, expr.node);
}

// Emptied boxes do not count, so a compound node whose children have been moved out reads as
// childless. Elements held in a vector count as long as the vector has them.
bool has_children(const Expr& expr) {
  bool any = false;
  for_each_child_of(expr, [&](const Expr* child) { any = any || child != nullptr; });
  return any;
}

// A default `Expr` is the integer literal 0, a leaf, so creating or overwriting a placeholder
// involves no further nodes.
Box<Expr> placeholder() { return Box<Expr>(Expr()); }

// A copy of `node` whose child expressions are placeholders, in the same shape, so the
// children can be filled in afterwards without recursion.
Expr::Node shallow_copy(const Expr::Node& node) {
  // Vectors get their full size here. A call with three arguments yields three placeholders, so
  // filling them later never resizes the vector, and the pointers on the work list stay valid.
  return std::visit(
      Overloaded{
          [](const LiteralExpr& n) -> Expr::Node { return n; },
          [](const Ident& n) -> Expr::Node { return n; },
          [](const BinaryExpr& n) -> Expr::Node { return BinaryExpr{n.op, placeholder(), placeholder(), n.span}; },
          [](const UnaryExpr& n) -> Expr::Node { return UnaryExpr{n.op, placeholder(), n.span}; },
          [](const CallExpr& n) -> Expr::Node {
            return CallExpr{placeholder(), std::vector<Expr>(n.args.size()), n.span};
          },
          [](const FieldExpr& n) -> Expr::Node { return FieldExpr{placeholder(), n.field, n.span}; },
          [](const IndexExpr& n) -> Expr::Node { return IndexExpr{placeholder(), placeholder(), n.span}; },
          [](const SliceExpr& n) -> Expr::Node {
            return SliceExpr{placeholder(), placeholder(), placeholder(), n.span};
          },
          [](const ListExpr& n) -> Expr::Node { return ListExpr{std::vector<Expr>(n.elements.size()), n.span}; },
          [](const ParenExpr&) -> Expr::Node { return ParenExpr{placeholder()}; },
          [](const IfExpr& n) -> Expr::Node { return IfExpr{placeholder(), placeholder(), placeholder(), n.span}; },
          [](const MatchExpr& n) -> Expr::Node {
            std::vector<MatchExprArm> arms(n.arms.size());
            // Only the span is copied; the pattern and result of each arm are child expressions
            // and are filled in later.
            for (std::size_t i = 0; i < arms.size(); ++i) arms[i].span = n.arms[i].span;
            return MatchExpr{placeholder(), std::move(arms), n.span};
          },
          [](const EncryptedExpr& n) -> Expr::Node { return EncryptedExpr{placeholder(), n.span}; },
          [](const LambdaExpr& n) -> Expr::Node { return LambdaExpr{n.param, placeholder(), n.span}; },
      },
      node);
}

// Copies the children of `source` into the placeholders of `target` later: pairs them up
// on the work list.
void schedule_children(const Expr& source, Expr& target, std::vector<std::pair<const Expr*, Expr*>>& work) {
  std::vector<const Expr*> from;
  std::vector<Expr*> to;
  for_each_child_of(source, [&](const Expr* child) { from.push_back(child); });
  for_each_child_of(target, [&](Expr* child) { to.push_back(child); });
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    // Where the source box is empty, the target keeps its placeholder, so the copy has a literal 0
    // in that place.
    if (from[i] != nullptr && to[i] != nullptr) work.emplace_back(from[i], to[i]);
  }
}

// Gives the box itself rather than the target inside it, because the destructor has to release its
// content. Null means a plain identifier, the end of the chain.
Box<LValue>* base_of(LValue& target) {
  if (auto* field = std::get_if<FieldLValue>(&target.node)) return &field->base;
  if (auto* index = std::get_if<IndexLValue>(&target.node)) return &index->base;
  return nullptr;
}

// Here an emptied base gives null as well, so a walk along the chain ends there as it does at an
// identifier.
const LValue* base_of(const LValue& target) {
  if (auto* field = std::get_if<FieldLValue>(&target.node)) return field->base.has_value() ? &*field->base : nullptr;
  if (auto* index = std::get_if<IndexLValue>(&target.node)) return index->base.has_value() ? &*index->base : nullptr;
  return nullptr;
}

// The position of `Kind` among the expression alternatives.
template <class Kind, std::size_t I = 0>
constexpr std::size_t variant_index() {
  // Counts up at compile time until the alternative matches; a type that is not among the
  // alternatives fails to compile. The result can therefore serve as a case label.
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Expr::Node>, Kind>) {
    return I;
  } else {
    return variant_index<Kind, I + 1>();
  }
}

// Destroys the children of a compound expression, leaving it childless. Ordinary trees are
// destroyed by plain recursion, which is fast; past a fixed depth the children go onto an
// explicit stack instead, so a chain of a million `+` cannot overflow the stack. Kept out
// of line so that the destructor of a leaf, by far the most common, stays a single test.
[[gnu::noinline]] void destroy_children(Expr& expr) {
  // Counts nested calls on the current thread, over all trees being destroyed there, since they
  // share one call stack.
  thread_local std::uint32_t recursion_depth = 0;
  if (recursion_depth < limits::kRecursiveDestroyDepth) {
    ++recursion_depth;
    expr.node.emplace<LiteralExpr>();  // destroys the children here, one level deeper
    --recursion_depth;
    return;
  }
  // Past the depth limit, this stops nodes whose children are already detached from setting up
  // another list.
  if (!has_children(expr)) return;
  // Children are moved onto the stack and emptied there, so each destructor that runs
  // finds its own children already gone.
  std::vector<Expr> pending;
  auto detach = [&pending](Expr& parent) {
    for_each_child_of(parent, [&pending](Expr* child) {
      // Only children with children of their own are moved out. Leaves stay in the parent and go
      // with it, which costs no depth and keeps the list short.
      if (child != nullptr && has_children(*child)) pending.push_back(std::move(*child));
    });
  };
  detach(expr);
  while (!pending.empty()) {
    // Taken off the list before its children are added, since `push_back` may move the list's
    // storage. `next` is destroyed at the end of each round, with its compound children already
    // gone.
    Expr next = std::move(pending.back());
    pending.pop_back();
    detach(next);
  }
}

}  // namespace

// There is no default case, so a compiler that checks switches over enums can point out a new
// operator without a spelling. The views refer to string literals and stay valid for the whole
// run.
std::string_view to_string(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "+";
    case BinaryOp::Sub: return "-";
    case BinaryOp::Mul: return "*";
    case BinaryOp::Div: return "/";
    case BinaryOp::Mod: return "%";
    case BinaryOp::Eq: return "==";
    case BinaryOp::Ne: return "!=";
    case BinaryOp::Lt: return "<";
    case BinaryOp::Le: return "<=";
    case BinaryOp::Gt: return ">";
    case BinaryOp::Ge: return ">=";
    case BinaryOp::And: return "&&";
    case BinaryOp::Or: return "||";
    case BinaryOp::BitAnd: return "&";
    case BinaryOp::BitOr: return "|";
    case BinaryOp::BitXor: return "^";
    case BinaryOp::Shl: return "<<";
    case BinaryOp::Shr: return ">>";
    case BinaryOp::Concat: return "++";
    case BinaryOp::In: return "in";
  }
  return "?";
}

std::string_view to_string(UnaryOp op) {
  switch (op) {
    case UnaryOp::Not: return "!";
    case UnaryOp::Neg: return "-";
    case UnaryOp::BitNot: return "~";
  }
  return "?";
}

std::string_view to_string(AssignOp op) {
  switch (op) {
    case AssignOp::Set: return "=";
    case AssignOp::Add: return "+=";
    case AssignOp::Sub: return "-=";
    case AssignOp::Mul: return "*=";
    case AssignOp::Div: return "/=";
    case AssignOp::Mod: return "%=";
  }
  return "?";
}

std::string_view to_string(BuiltinPrincipal principal) {
  switch (principal) {
    case BuiltinPrincipal::Owner: return "owner";
    case BuiltinPrincipal::Deployer: return "deployer";
    case BuiltinPrincipal::Admin: return "admin";
    case BuiltinPrincipal::Caller: return "caller";
    case BuiltinPrincipal::Guardians: return "guardians";
    case BuiltinPrincipal::Parties: return "parties";
    case BuiltinPrincipal::Holders: return "holders";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------
// Expr: iterative copy and destruction

Expr::Expr() : node(LiteralExpr{IntLiteral{0}, Span{}}) {}

Expr::Expr(const Expr& other) : node(shallow_copy(other.node)) {
  // Each entry pairs a source node with a target that still holds a placeholder. For `a + b`, the
  // root is copied with two placeholders, then `b` and `a` are filled in, last pushed first; the
  // order does not affect the result.
  std::vector<std::pair<const Expr*, Expr*>> work;
  schedule_children(other, *this, work);
  while (!work.empty()) {
    // Copied out of the list, because the entry is gone after `pop_back` and `schedule_children`
    // adds new ones.
    auto [source, target] = work.back();
    work.pop_back();
    target->node = shallow_copy(source->node);
    schedule_children(*source, *target, work);
  }
}

Expr& Expr::operator=(const Expr& other) {
  if (this != &other) {
    // The copy is finished before the old node is dropped. This lets `other` be a subtree of this
    // expression, and if copying throws, the expression keeps its value.
    Expr copy(other);
    node = std::move(copy.node);
  }
  return *this;
}

Expr& Expr::operator=(Expr&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this tree; take it out before the old node is destroyed.
    Expr taken(std::move(other));
    node = std::move(taken.node);
  }
  return *this;
}

Expr::~Expr() {
  // The two kinds of leaf return at once; all other kinds may have children and go through the
  // depth check.
  switch (node.index()) {
    case variant_index<LiteralExpr>():
    case variant_index<Ident>(): return;
    default: destroy_children(*this); return;
  }
}

// Parentheses carry no span of their own, so they are looked through in a loop: `((a + b))` has
// the span of `a + b`. If the inner expression was moved out, the span is empty.
Span Expr::span() const {
  const Expr* expr = this;
  while (const auto* paren = std::get_if<ParenExpr>(&expr->node)) {
    if (!paren->inner.has_value()) return Span{};
    expr = &*paren->inner;
  }
  return std::visit(Overloaded{
                        [](const LiteralExpr& n) { return n.span; },
                        [](const Ident& n) { return n.span; },
                        [](const BinaryExpr& n) { return n.span; },
                        [](const UnaryExpr& n) { return n.span; },
                        [](const CallExpr& n) { return n.span; },
                        [](const FieldExpr& n) { return n.span; },
                        [](const IndexExpr& n) { return n.span; },
                        [](const SliceExpr& n) { return n.span; },
                        [](const ListExpr& n) { return n.span; },
                        [](const ParenExpr&) { return Span{}; },
                        [](const IfExpr& n) { return n.span; },
                        [](const MatchExpr& n) { return n.span; },
                        [](const EncryptedExpr& n) { return n.span; },
                        [](const LambdaExpr& n) { return n.span; },
                    },
                    expr->node);
}

// ---------------------------------------------------------------------------------------
// LValue: iterative copy and destruction along the base chain

LValue::LValue(const LValue& other) : node(Ident{}) {
  // Lists the steps from the outside in: `a.b[i]` gives the index step, then the field step, then
  // the identifier `a`.
  std::vector<const LValue*> chain;
  for (const LValue* step = &other; step != nullptr; step = base_of(*step)) chain.push_back(step);
  // Rebuild from the innermost target outwards; each step wraps the one built before.
  std::optional<LValue> built;
  // Counts down to 0 without wrapping the unsigned index. For `a.b[i]`, it builds `a`, then `a.b`,
  // then the whole target.
  for (std::size_t i = chain.size(); i-- > 0;) {
    const LValue& step = *chain[i];
    Node copied = std::visit(Overloaded{
                                 [](const Ident& n) -> Node { return n; },
                                 [&](const FieldLValue& n) -> Node {
                                   // `built` is empty only in the first round, so the blank
                                   // identifier stands in when the innermost step has lost its
                                   // base.
                                   return FieldLValue{Box<LValue>(built ? std::move(*built) : LValue(Ident{})),
                                                      n.field};
                                 },
                                 [&](const IndexLValue& n) -> Node {
                                   // The index is a full expression and is copied by the
                                   // constructor of `Expr`, which does not recurse either.
                                   return IndexLValue{Box<LValue>(built ? std::move(*built) : LValue(Ident{})),
                                                      n.index};
                                 },
                             },
                             step.node);
    // Step 0 is the outermost one and becomes this object's own node; the earlier ones wait in
    // `built` to be wrapped.
    if (i == 0) {
      node = std::move(copied);
    } else {
      built.emplace(std::move(copied));
    }
  }
}

LValue& LValue::operator=(const LValue& other) {
  if (this != &other) {
    // As with `Expr`, the copy comes first, so a target can be assigned one of its own bases.
    LValue copy(other);
    node = std::move(copy.node);
  }
  return *this;
}

LValue& LValue::operator=(LValue&& other) noexcept {
  if (this != &other) {
    // `other` may be a base inside this target, so it is taken out before the assignment destroys
    // the chain that holds it.
    LValue taken(std::move(other));
    node = std::move(taken.node);
  }
  return *this;
}

// Takes the chain apart in a loop, since a long `a.b.c...` would otherwise nest one destructor
// call per step.
LValue::~LValue() {
  Box<LValue>* base = base_of(*this);
  if (base == nullptr || !base->has_value()) return;
  std::unique_ptr<LValue> next = base->release();
  while (next) {
    std::unique_ptr<LValue> after;
    // The next base is released before `next` is overwritten. The step deleted by that assignment
    // then has an empty base, and its own destructor returns at once.
    if (Box<LValue>* inner = base_of(*next); inner != nullptr && inner->has_value()) after = inner->release();
    next = std::move(after);
  }
}

// ---------------------------------------------------------------------------------------
// Spans

Span inner_span(const Type& ty) {
  // Relies on each alternative of `Type` having a `span` member; one without it fails to compile
  // here. The same holds for the statements and declarations below.
  return std::visit([](const auto& n) { return n.span; }, ty.node);
}

Span Type::span() const { return inner_span(*this); }

Span Stmt::span() const {
  return visit([](const auto& n) { return n.span; });
}

Span TopLevelDecl::span() const {
  return visit([](const auto& n) { return n.span; });
}

}  // namespace zerlinth::parser
