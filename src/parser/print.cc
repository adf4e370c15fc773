// The printers' entry points and the layout shared by every node: line breaks, indentation.
#include "parser/print.h"

#include "parser/tree_printer.h"

namespace zerlinth::parser {
namespace printing {

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// The break comes before a node, not after it. In single-line mode it becomes one space, so the
// node code calls this without knowing the mode.
void TreePrinter::line() {
  if (!multiline_) {
    out_ += " ";
    return;
  }
  out_ += "\n";
  // Two spaces per level, so an `indent_` of 2 gives four.
  out_.append(2 * indent_, ' ');
}

// The parts are read only during the call, so views of temporaries such as `std::to_string(...)`
// may be passed.
void TreePrinter::put(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) out_ += part;
}

}  // namespace printing

using printing::TreePrinter;

std::string print_tree(const File& file) {
  TreePrinter printer(true);
  printer.file(file);
  return printer.take();
}

std::string print_decl(const TopLevelDecl& decl) {
  TreePrinter printer(false);
  printer.decl(decl);
  return printer.take();
}

std::string print_stmt(const Stmt& stmt) {
  TreePrinter printer(false);
  printer.stmt(stmt);
  return printer.take();
}

// `append_expr` needs only the output string, so no TreePrinter is set up here.
std::string print_expr(const Expr& expr) {
  std::string out;
  printing::append_expr(out, expr);
  return out;
}

std::string print_type(const Type& ty) {
  TreePrinter printer(false);
  printer.type(ty);
  return printer.take();
}

}  // namespace zerlinth::parser
