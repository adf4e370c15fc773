// Statements: block scopes, assignment targets, and the events and errors they name.
#include "resolver/resolver_state.h"

#include <set>
#include <string>

#include "resolver/suggest.h"
#include "support/limits.h"
#include "support/overloaded.h"

namespace zerlinth::resolver {

void Resolver::resolve_statements(const parser::Block& block, ScopeId s) {
  for (const Stmt& stmt : block) resolve_stmt(stmt, s);
}

void Resolver::resolve_stmt(const Stmt& stmt, ScopeId s) {
  ++stmt_depth_;
  if (stmt_depth_ > limits::kMaxStmtDepth) {
    if (stmt_depth_ == limits::kMaxStmtDepth + 1) diagnostics_.push_back(diag::expression_too_deep(stmt.span()));
    --stmt_depth_;
    return;
  }
  stmt.visit(
      Overloaded{
          [&](const parser::LetStmt& st) {
            resolve_expr(st.value, s);
            if (st.ty) walk_type(*st.ty, s);
            introduce_local(st.name, LocalKind::Let, s);
          },
          [&](const parser::AssignStmt& st) {
            resolve_lvalue(st.target, s);
            resolve_expr(st.value, s);
          },
          [&](const parser::ExprStmt& st) { resolve_expr(st.expr, s); },
          [&](const parser::MatchStmt& st) {
            resolve_expr(st.scrutinee, s);
            for (const parser::MatchArm& arm : st.arms) {
              resolve_expr(arm.pattern, s);
              const ScopeId arm_scope = push_block(s, arm.span);
              std::visit(Overloaded{
                             [&](const parser::Block& block) { resolve_statements(block, arm_scope); },
                             [&](const Box<Stmt>& single) { resolve_stmt(*single, arm_scope); },
                         },
                         arm.body);
            }
          },
          [&](const parser::IfStmt& st) {
            resolve_expr(st.cond, s);
            resolve_statements(st.then_branch, push_block(s, st.span));
            for (const auto& [cond, block] : st.else_ifs) {
              resolve_expr(cond, s);
              resolve_statements(block, push_block(s, st.span));
            }
            if (st.else_block) resolve_statements(*st.else_block, push_block(s, st.span));
          },
          [&](const parser::EncryptedWhenStmt& st) {
            resolve_expr(st.cond, s);
            resolve_statements(st.then_branch, push_block(s, st.span));
            if (st.otherwise) resolve_statements(*st.otherwise, push_block(s, st.span));
          },
          [&](const parser::ForStmt& st) {
            resolve_expr(st.iterable, s);
            const ScopeId body = push_block(s, st.span);
            introduce_local(st.var, LocalKind::LoopVar, body);
            resolve_statements(st.body, body);
          },
          [&](const parser::TryActionStmt& st) {
            resolve_statements(st.body, push_block(s, st.span));
            const ScopeId handler = push_block(s, st.span);
            if (st.binding) introduce_local(*st.binding, LocalKind::CatchBinding, handler);
            resolve_statements(st.handler, handler);
          },
          [&](const parser::EmitStmt& st) {
            resolve_declared_name(st.event, s, event_names_, &diag::unknown_event);
            for (const Expr& arg : st.args) resolve_expr(arg, s);
          },
          [&](const parser::TransferStmt& st) {
            resolve_expr(st.amount, s);
            if (st.from) resolve_expr(*st.from, s);
            resolve_expr(st.to, s);
          },
          [&](const parser::AppendStmt& st) {
            resolve_ident(st.collection, s);
            for (const parser::FieldAssignment& field : st.fields) resolve_expr(field.value, s);
          },
          [&](const parser::DiscardStmt& st) { resolve_lvalue(st.target, s); },
          [&](const parser::DeleteStmt& st) { resolve_lvalue(st.target, s); },
          [&](const parser::ReturnStmt& st) {
            if (st.value) resolve_expr(*st.value, s);
          },
          [&](const parser::RevertWithStmt& st) {
            resolve_declared_name(st.error, s, error_names_, &diag::unknown_error);
            for (const Expr& arg : st.args) resolve_expr(arg, s);
          },
      });
  --stmt_depth_;
}

// The event of `emit` and the error of `revert_with`. Only `module` and `record`
// constructs must declare them: the other kinds get theirs from the standard interfaces
// synthesized later, so an unknown name there is left Unresolved without a report.
void Resolver::resolve_declared_name(const Ident& name, ScopeId s, const std::set<std::string>& declared,
                           UndeclaredBuilder report) {
  if (const std::optional<Binding> found = scopes_.lookup(name.name, s)) {
    table_.record(name.span, *found);
    return;
  }
  if (construct_kind_ == ConstructKind::Module || construct_kind_ == ConstructKind::Record) {
    const std::vector<std::string> candidates(declared.begin(), declared.end());
    diagnostics_.push_back(report(name.span, name.name, suggest(name.name, candidates)));
  }
  table_.record(name.span, Binding::Unresolved{});
}

// The variable first, then the index expressions from the innermost outwards. The chain
// is walked in a loop: a target may have any number of `.field` and `[i]` steps.
void Resolver::resolve_lvalue(const parser::LValue& target, ScopeId s) {
  std::vector<const Expr*> indices;
  const parser::LValue* current = &target;
  const Ident* variable = nullptr;
  while (variable == nullptr) {
    std::visit(Overloaded{
                   [&](const Ident& name) { variable = &name; },
                   [&](const parser::FieldLValue& field) { current = &*field.base; },
                   [&](const parser::IndexLValue& index) {
                     indices.push_back(&index.index);
                     current = &*index.base;
                   },
               },
               current->node);
  }
  resolve_ident(*variable, s);
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) resolve_expr(**it, s);
}

}  // namespace zerlinth::resolver
