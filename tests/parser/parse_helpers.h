#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "parser/ast.h"
#include "parser/parser.h"
#include "parser/print.h"
#include "support/pipeline.h"

namespace zerlinth::parser::testing {

struct Parsed {
  std::optional<File> file;
  std::vector<diag::Diagnostic> diags;  // the parser's only; the lexer's are checked to be empty
  std::vector<diag::Diagnostic> lex_diags;
};

inline Parsed parse_text(std::string_view text) {
  auto run = zerlinth::testing::run_to<zerlinth::testing::Stage::Parse>(text);
  return Parsed{std::move(run.product), std::move(run.diagnostics), std::move(run.upstream)};
}

// "E020 expected `}`, got end of file" per diagnostic, for compact expectations.
inline std::vector<std::string> described(const std::vector<diag::Diagnostic>& diags) {
  std::vector<std::string> out;
  for (const diag::Diagnostic& d : diags) out.push_back(diag::to_string(d.code) + " " + d.message);
  return out;
}

// The printed declarations of `module M { <body> }`, one per element.
inline std::vector<std::string> decls_of(const Parsed& parsed) {
  std::vector<std::string> out;
  if (!parsed.file) return out;
  for (const TopLevelDecl& decl : parsed.file->top_level.decls) out.push_back(print_decl(decl));
  return out;
}

inline std::string module_with(std::string_view body) { return "module M {\n" + std::string(body) + "\n}\n"; }

inline std::string action_with(std::string_view body) {
  return "module M {\naction a() {\n" + std::string(body) + "\n}\n}\n";
}

// The printed statements of an action body.
inline std::vector<std::string> stmts_of(const Parsed& parsed) {
  std::vector<std::string> out;
  if (!parsed.file || parsed.file->top_level.decls.empty()) return out;
  const auto* action = parsed.file->top_level.decls.front().as<ActionDecl>();
  if (action == nullptr) return out;
  for (const Stmt& stmt : action->body) out.push_back(print_stmt(stmt));
  return out;
}

// The body expression of `view v { <expr> }`, printed; or "<error>" and the first
// diagnostic (what follows is recovery, tested on its own).
inline std::string expr_text(std::string_view expr) {
  const Parsed parsed = parse_text(module_with("view v { " + std::string(expr) + " }"));
  if (!parsed.diags.empty() || !parsed.file || parsed.file->top_level.decls.size() != 1) {
    std::string out = "<error>";
    if (!parsed.diags.empty()) out += " " + described(parsed.diags).front();
    return out;
  }
  return print_expr(parsed.file->top_level.decls.front().get<ViewDecl>().body);
}

// The type of field `f: <type>`, printed; or "<error>" and every diagnostic.
inline std::string type_text(std::string_view type) {
  const Parsed parsed = parse_text(module_with("f: " + std::string(type)));
  if (!parsed.diags.empty() || !parsed.file || parsed.file->top_level.decls.size() != 1) {
    std::string out = "<error>";
    for (const std::string& d : described(parsed.diags)) out += " " + d;
    return out;
  }
  return print_type(parsed.file->top_level.decls.front().get<FieldDecl>().ty);
}

}  // namespace zerlinth::parser::testing
