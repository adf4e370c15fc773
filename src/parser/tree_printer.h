#pragma once

// The printer behind `print_tree` and the single-node printers, shared by the files that
// print expressions, types, statements and declarations. Not part of the parser's interface.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/ast.h"

namespace zerlinth::parser::printing {

// The parts joined in order.
std::string concat(std::initializer_list<std::string_view> parts);
// `text` in double quotes, with `"` and `\` escaped and newlines written as `\n`.
std::string quoted(const std::string& text);
// Appends the prefix form of `root`; iterative, so left-nested chains of any length print.
void append_expr(std::string& out, const Expr& root);

// Prints one node, a whole file, or anything in between into one string. Declarations,
// statements and types nest only as deep as the parser's limits allow, so they print
// recursively; expressions print through `append_expr`.
class TreePrinter {
 public:
  // With `multiline` every nested line starts on its own indented line; without, a space.
  explicit TreePrinter(bool multiline) : multiline_(multiline) {}

  // The text printed so far; the printer is empty afterwards.
  std::string take() { return std::move(out_); }

  void file(const File& f);
  void decl(const TopLevelDecl& d);
  void stmt(const Stmt& s);
  void expr(const Expr& e) { append_expr(out_, e); }
  void type(const Type& ty);

 private:
  // Expressions and their kin (print_expr.cc).
  void exprs(const std::vector<Expr>& list);
  void principal(const Principal& p);
  void lvalue(const LValue& target);

  // Statements (print_stmt.cc).
  void block(const Block& stmts);
  void match_stmt(const MatchStmt& n);
  void if_stmt(const IfStmt& n);
  void encrypted_when(const EncryptedWhenStmt& n);
  void transfer(const TransferStmt& n);
  void append(const AppendStmt& n);

  // Declarations and their parts (print_decl.cc).
  void imports(const std::vector<Import>& list);
  void external(const ExternalContractDecl& contract);
  void top_level(const TopLevel& top);
  void decls(const std::vector<TopLevelDecl>& list);
  void metadata(const MetadataDecl& n);
  void action(const ActionDecl& n);
  void reveal(const RevealDecl& n);
  void field(const FieldDecl& n);
  void struct_like(std::string_view keyword, const Ident& name, const std::vector<FieldDecl>& fields);
  void annotations(const std::vector<Annotation>& list);
  void args(const std::vector<Arg>& list);
  void returns(const std::optional<Type>& ty);
  void guards(const std::vector<Guard>& list);
  void qualifier(const ActionQualifier& q);

  // Layout (print.cc).
  void line();
  void put(std::initializer_list<std::string_view> parts);

  bool multiline_;
  int indent_ = 0;
  std::string out_;
};

}  // namespace zerlinth::parser::printing
