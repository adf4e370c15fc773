// Statements and blocks: one statement per line inside a block, its parts on the same line.
#include <string>
#include <variant>

#include "parser/tree_printer.h"
#include "support/overloaded.h"

namespace zerlinth::parser::printing {

// The indent is raised before the first line() and lowered before the closing parenthesis, which
// stays on the last statement's line. An empty block prints as "(block)".
void TreePrinter::block(const Block& stmts) {
  out_ += "(block";
  ++indent_;
  for (const Stmt& s : stmts) {
    line();
    stmt(s);
  }
  --indent_;
  out_ += ")";
}

// Writes no separator before or after the statement; block and match_stmt supply the spacing
// around it.
void TreePrinter::stmt(const Stmt& s) {
  s.visit(Overloaded{
      [&](const LetStmt& n) {
        // The type is printed only when the source gave one: "(let x : amount y)" against "(let x
        // y)".
        put({"(let ", n.name.name});
        if (n.ty) {
          out_ += " : ";
          type(*n.ty);
        }
        out_ += " ";
        expr(n.value);
        out_ += ")";
      },
      [&](const AssignStmt& n) {
        // The operator's own text is the head of the form, so assignments with different operators
        // share this one shape.
        put({"(", to_string(n.op), " "});
        lvalue(n.target);
        out_ += " ";
        expr(n.value);
        out_ += ")";
      },
      [&](const ExprStmt& n) {
        out_ += "(expr ";
        expr(n.expr);
        out_ += ")";
      },
      [&](const MatchStmt& n) { match_stmt(n); },
      [&](const IfStmt& n) { if_stmt(n); },
      [&](const EncryptedWhenStmt& n) { encrypted_when(n); },
      [&](const ForStmt& n) {
        put({"(for ", n.var.name, " "});
        expr(n.iterable);
        out_ += " ";
        block(n.body);
        out_ += ")";
      },
      [&](const TryActionStmt& n) {
        out_ += "(try_action ";
        block(n.body);
        // A handler without a binding prints "_", which keeps the catch part present in every try
        // form. The std::string gives both arms of the conditional one type, and it lives until
        // put returns.
        put({" (catch ", (n.binding ? n.binding->name : std::string("_")), ") "});
        block(n.handler);
        out_ += ")";
      },
      [&](const EmitStmt& n) {
        put({"(emit ", n.event.name});
        exprs(n.args);
        out_ += ")";
      },
      [&](const TransferStmt& n) { transfer(n); },
      [&](const AppendStmt& n) { append(n); },
      [&](const DiscardStmt& n) {
        out_ += "(discard ";
        lvalue(n.target);
        out_ += ")";
      },
      [&](const DeleteStmt& n) {
        out_ += "(delete ";
        lvalue(n.target);
        out_ += ")";
      },
      [&](const ReturnStmt& n) {
        // The space belongs to the value, so a bare return prints as "(return)".
        out_ += "(return";
        if (n.value) {
          out_ += " ";
          expr(*n.value);
        }
        out_ += ")";
      },
      [&](const RevertWithStmt& n) {
        put({"(revert_with ", n.error.name});
        exprs(n.args);
        out_ += ")";
      },
  });
}

// Arms are laid out like statements in a block, each through line() one level deeper, while the
// scrutinee stays on the head's line.
void TreePrinter::match_stmt(const MatchStmt& n) {
  out_ += "(match ";
  expr(n.scrutinee);
  ++indent_;
  for (const MatchArm& arm : n.arms) {
    line();
    out_ += "(arm ";
    expr(arm.pattern);
    out_ += " ";
    // A block body keeps its "(block" wrapper and a single statement has none, so the two ways of
    // writing an arm remain distinct.
    std::visit(Overloaded{
                   [&](const Block& b) { block(b); },
                   [&](const Box<Stmt>& single) { stmt(*single); },
               },
               arm.body);
    out_ += ")";
  }
  --indent_;
  out_ += ")";
}

// The else_if parts are siblings inside one form, not nested ifs: "(if c (block) (else_if d
// (block)) (else (block)))".
void TreePrinter::if_stmt(const IfStmt& n) {
  out_ += "(if ";
  expr(n.cond);
  out_ += " ";
  block(n.then_branch);
  for (const auto& [cond, branch] : n.else_ifs) {
    out_ += " (else_if ";
    expr(cond);
    out_ += " ";
    block(branch);
    out_ += ")";
  }
  // Tests for presence, not content: an empty else block still prints as "(else (block))".
  if (n.else_block) {
    out_ += " (else ";
    block(*n.else_block);
    out_ += ")";
  }
  out_ += ")";
}

void TreePrinter::encrypted_when(const EncryptedWhenStmt& n) {
  out_ += "(encrypted_when ";
  expr(n.cond);
  out_ += " ";
  block(n.then_branch);
  if (n.otherwise) {
    out_ += " (otherwise ";
    block(*n.otherwise);
    out_ += ")";
  }
  out_ += ")";
}

// The source is optional and the recipient is not: "(transfer x (from a) (to b))" or "(transfer x
// (to b))".
void TreePrinter::transfer(const TransferStmt& n) {
  out_ += "(transfer ";
  expr(n.amount);
  if (n.from) {
    out_ += " (from ";
    expr(*n.from);
    out_ += ")";
  }
  out_ += " (to ";
  expr(n.to);
  // Closes both the "(to" part and the transfer itself.
  out_ += "))";
}

// Each assignment becomes a name and value pair in stored order, as in "(append c (f v))". Without
// fields only "(append c)" remains.
void TreePrinter::append(const AppendStmt& n) {
  put({"(append ", n.collection.name});
  for (const FieldAssignment& f : n.fields) {
    put({" (", f.name.name, " "});
    expr(f.value);
    out_ += ")";
  }
  out_ += ")";
}

}  // namespace zerlinth::parser::printing
