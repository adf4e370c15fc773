// Expressions as prefix forms, and the expression-like parts of statements and guards:
// assignment targets and principals.
#include <variant>
#include <vector>

#include "parser/tree_printer.h"
#include "support/hex.h"
#include "support/overloaded.h"
#include "support/u128.h"

namespace zerlinth::parser::printing {
namespace {

// The prefix is added here, since hex_string is handed only the bytes.
std::string hex(const std::vector<std::uint8_t>& bytes) { return "0x" + hex_string(bytes); }

// Text literals go through quoted while booleans print bare, so the text true and the boolean true
// stay distinct. The visitor has no catch-all, so a new literal kind will not compile until it
// gets a spelling here, and every lambda must return std::string because std::visit needs one
// common result type.
std::string literal_text(const Literal& literal) {
  return std::visit(Overloaded{
                        [](const IntLiteral& l) { return u128_to_string(l.value); },
                        [](const BytesLiteral& l) { return hex(l.value); },
                        [](const TextLiteral& l) { return quoted(l.value); },
                        [](const BoolLiteral& l) { return std::string(l.value ? "true" : "false"); },
                        [](const DurationLiteral& l) {
                          // Amount and unit print as stored, without conversion to a base unit.
                          // The temporary strings live until concat returns, so the views passed
                          // to it stay valid.
                          return concat({"(duration ", std::to_string(l.amount), " ", lexer::to_string(l.unit), ")"});
                        },
                    },
                    literal);
}

// The switch has no default, which lets the compiler warn when an operator is added without a
// name. The "?" is reached only for a value outside the listed operators.
std::string_view unary_name(UnaryOp op) {
  switch (op) {
    case UnaryOp::Not: return "not";
    case UnaryOp::Neg: return "neg";
    case UnaryOp::BitNot: return "bitnot";
  }
  return "?";
}

}  // namespace

// Works byte by byte. UTF-8 text passes through intact, because no byte of a multi-byte character
// equals a quote, a backslash or a newline. Empty text gives just the two quotes.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash needs escaping as well as the quote; otherwise a backslash followed by the
    // letter n would print the same as a real newline.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Prints an expression with an explicit stack: left-nested chains of any length print
// without recursion.
void append_expr(std::string& out, const Expr& root) {
  using Item = std::variant<const Expr*, std::string>;
  // An item is either a node still to be expanded or text ready to append. The last item pushed is
  // printed first, so each form is pushed back to front. For `not x` the pushes are ")", x, " ",
  // "(not", and the pops give "(not x)".
  std::vector<Item> stack;
  stack.emplace_back(&root);
  // Pushes "(head a b c)" so that it pops in order.
  auto push_form = [&stack](std::string head, std::vector<const Expr*> children) {
    // The closing parenthesis goes in first so that it comes out after everything the children
    // expand into.
    stack.emplace_back(std::string(")"));
    // Each child brings its own leading space, so a form without children closes right after its
    // head: an empty list prints "(list)".
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.emplace_back(*child);
      stack.emplace_back(std::string(" "));
    }
    stack.emplace_back(concat({"(", head}));
  };
  // Puts the callee ahead of the arguments, so `f(x, y)` prints as "(call f x y)". The pointers
  // refer into the tree, which has to stay alive and unchanged while printing.
  auto all = [](const Box<Expr>& first, const std::vector<Expr>& rest) {
    std::vector<const Expr*> children{&*first};
    for (const Expr& e : rest) children.push_back(&e);
    return children;
  };
  while (!stack.empty()) {
    // The item is moved out before the pop because the visitors below push onto the same vector,
    // which may reallocate and would leave a reference to its last slot dangling.
    Item item = std::move(stack.back());
    stack.pop_back();
    if (auto* text = std::get_if<std::string>(&item)) {
      out += *text;
      continue;
    }
    // This refers to the node in the tree, not to a stack slot, so it stays valid while the
    // visitors push.
    const Expr& expr = *std::get<const Expr*>(item);
    std::visit(Overloaded{
                   [&](const LiteralExpr& n) { out += literal_text(n.value); },
                   [&](const Ident& n) { out += n.name; },
                   [&](const BinaryExpr& n) { push_form(std::string(to_string(n.op)), {&*n.lhs, &*n.rhs}); },
                   [&](const UnaryExpr& n) { push_form(std::string(unary_name(n.op)), {&*n.operand}); },
                   [&](const CallExpr& n) { push_form("call", all(n.callee, n.args)); },
                   [&](const FieldExpr& n) {
                     // The field name is not an expression, so it is pushed as text together with
                     // the closing parenthesis. `a.b` prints as "(. a b)".
                     stack.emplace_back(concat({" ", n.field->name, ")"}));
                     stack.emplace_back(&*n.object);
                     stack.emplace_back(std::string("(. "));
                   },
                   [&](const IndexExpr& n) { push_form("index", {&*n.object, &*n.index}); },
                   [&](const SliceExpr& n) { push_form("slice", {&*n.object, &*n.start_index, &*n.end_index}); },
                   [&](const ListExpr& n) {
                     // A list may be empty and so has no guaranteed first child, which `all`
                     // requires; the pointers are gathered here instead.
                     std::vector<const Expr*> elements;
                     for (const Expr& e : n.elements) elements.push_back(&e);
                     push_form("list", std::move(elements));
                   },
                   [&](const ParenExpr& n) { push_form("paren", {&*n.inner}); },
                   [&](const IfExpr& n) { push_form("if", {&*n.cond, &*n.then_branch, &*n.else_branch}); },
                   [&](const MatchExpr& n) {
                     // Arms are forms of their own, and push_form accepts only expressions as
                     // children, so the pieces are pushed by hand. One arm prints as "(match s
                     // (arm p r))", no arms as "(match s)".
                     stack.emplace_back(std::string(")"));
                     for (auto arm = n.arms.rbegin(); arm != n.arms.rend(); ++arm) {
                       stack.emplace_back(std::string(")"));
                       stack.emplace_back(&arm->result);
                       stack.emplace_back(std::string(" "));
                       stack.emplace_back(&arm->pattern);
                       stack.emplace_back(std::string(" (arm "));
                     }
                     stack.emplace_back(&*n.scrutinee);
                     stack.emplace_back(std::string("(match "));
                   },
                   [&](const EncryptedExpr& n) { push_form("encrypted", {&*n.inner}); },
                   [&](const LambdaExpr& n) { push_form(concat({"lambda ", n.param->name}), {&*n.body}); },
               },
               expr.node);
  }
}

// The space comes before each expression, so callers write their head without a trailing space and
// an empty list adds nothing.
void TreePrinter::exprs(const std::vector<Expr>& list) {
  for (const Expr& e : list) {
    out_ += " ";
    expr(e);
  }
}

// The tags keep apart cases that would otherwise look alike: a plain name prints as "(named x)",
// while an expression consisting of that name prints as "(expr x)".
void TreePrinter::principal(const Principal& p) {
  std::visit(Overloaded{
                 [&](const BuiltinPrincipal& b) { out_ += to_string(b); },
                 [&](const Ident& name) { put({"(named ", name.name, ")"}); },
                 [&](const Expr& e) {
                   out_ += "(expr ";
                   expr(e);
                   out_ += ")";
                 },
                 [&](const PredicatePrincipal& pred) {
                   put({"(predicate ", pred.name.name});
                   exprs(pred.args);
                   out_ += ")";
                 },
             },
             p.node);
}

// Unlike expressions, a target keeps its source shape: `a.b[i]` prints as "a.b[i]". Only the index
// inside the brackets takes the prefix form.
void TreePrinter::lvalue(const LValue& target) {
  // Targets can be long `.field` chains: walk to the root first, then print outwards.
  std::vector<const LValue*> chain;
  // The loop ends at the first node that is neither a field nor an index, which is the root name.
  for (const LValue* step = &target;;) {
    chain.push_back(step);
    if (const auto* field = std::get_if<FieldLValue>(&step->node)) {
      step = &*field->base;
    } else if (const auto* index = std::get_if<IndexLValue>(&step->node)) {
      step = &*index->base;
    } else {
      break;
    }
  }
  // The chain was gathered from the last suffix inwards. For `a.b[i]` it holds the index, the
  // field, then a, so walking it backwards restores source order.
  for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
    std::visit(Overloaded{
                   [&](const Ident& n) { out_ += n.name; },
                   [&](const FieldLValue& n) { put({".", n.field.name}); },
                   [&](const IndexLValue& n) {
                     out_ += "[";
                     expr(n.index);
                     out_ += "]";
                   },
               },
               (*step)->node);
  }
}

}  // namespace zerlinth::parser::printing
