#pragma once

#include <string>

#include "parser/ast.h"

// A compact parenthesised text of the syntax tree, for `zerlinthc ast` and for tests.
// Expressions print as prefix forms: `a + b * c` is `(+ a (* b c))`.
namespace zerlinth::parser {

// The whole file, one declaration or statement per line, nested blocks indented.
std::string print_tree(const File& file);

// One node on a single line.
std::string print_decl(const TopLevelDecl& decl);
std::string print_stmt(const Stmt& stmt);
std::string print_expr(const Expr& expr);
std::string print_type(const Type& ty);

}  // namespace zerlinth::parser
