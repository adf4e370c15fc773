// The ceremony's destruction handler: it must exist, and one of its statements must
// visibly destroy or freeze the key material.
#include <cstdint>
#include <variant>

#include "privacy/analyzer.h"
#include "privacy/diag.h"
#include "support/limits.h"

namespace zerlinth::privacy {
namespace {

bool is_destruction_call(const parser::Expr& expr) {
  const auto* call = std::get_if<parser::CallExpr>(&expr.node);
  if (!call) return false;
  const auto* callee = std::get_if<parser::Ident>(&call->callee->node);
  return callee && (callee->name == "destroy" || callee->name == "freeze");
}

bool contains_destruction_call(const parser::Block& block, std::uint32_t depth);

// Deliberately narrow: a call that only might run (in a loop, a match arm or an encrypted
// branch) does not count; only a direct call or one in a branch of an `if` does.
bool contains_destruction_call(const parser::Stmt& stmt, std::uint32_t depth) {
  if (const auto* expr = stmt.as<parser::ExprStmt>()) return is_destruction_call(expr->expr);
  if (const auto* let = stmt.as<parser::LetStmt>()) return is_destruction_call(let->value);
  const auto* branch = stmt.as<parser::IfStmt>();
  if (branch && depth < limits::kMaxStmtDepth) {
    if (contains_destruction_call(branch->then_branch, depth + 1)) return true;
    for (const auto& else_if : branch->else_ifs) {
      if (contains_destruction_call(else_if.second, depth + 1)) return true;
    }
    return branch->else_block && contains_destruction_call(*branch->else_block, depth + 1);
  }
  return false;
}

bool contains_destruction_call(const parser::Block& block, std::uint32_t depth) {
  for (const parser::Stmt& stmt : block) {
    if (contains_destruction_call(stmt, depth)) return true;
  }
  return false;
}

}  // namespace

void Analyzer::check_ceremony() {
  const parser::TopLevel& construct = typed_.resolved.file.top_level;
  if (construct.kind != parser::ConstructKind::Ceremony) return;
  const parser::OnDestroyBlock* first_handler = nullptr;
  bool destroys = false;
  for (const parser::TopLevelDecl& decl : construct.decls) {
    const auto* handler = decl.as<parser::OnDestroyBlock>();
    if (!handler) continue;
    if (!first_handler) first_handler = handler;
    destroys = destroys || contains_destruction_call(handler->body, 0);
  }
  if (!first_handler) {
    report(diag::ceremony_without_on_destroy(construct.name.span, construct.name.name));
  } else if (!destroys) {
    report(diag::resurrectable_ceremony(first_handler->span));
  }
}

}  // namespace zerlinth::privacy
