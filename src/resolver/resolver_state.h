#pragma once

// The state of one resolver run, shared by the files that make up the resolver: declaration
// collection, behavior scopes, declarations, statements and expressions. `resolve` is the
// way in; nothing outside the resolver includes this header.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// resolver.h first: its `diag::` names the diagnostics library, not the resolver's own builders.
#include "resolver/resolver.h"
#include "resolver/diag.h"

namespace zerlinth::resolver {

using parser::ConstructKind;
using parser::Expr;
using parser::Ident;
using parser::Stmt;
using parser::TopLevelDecl;
using zerlinth::diag::Diagnostic;
using zerlinth::diag::SourceId;
using zerlinth::diag::Span;

// Binds the names of one file in two passes: pass 1 registers every declaration in its
// scope, pass 2 resolves every use against the scopes in force where it stands.
class Resolver {
 public:
  // Seeds the root scope with the standard-library modules and functions.
  Resolver(parser::File file, SourceId source);

  // Both passes over the whole file; hands out the product and the diagnostics.
  std::pair<ResolvedFile, std::vector<Diagnostic>> run() &&;

 private:
  // Declaration collection (collect_decls.cc).
  void bind_value(ScopeId scope, BuiltinValueKind value);
  void register_decl(const Ident& name, DeclKind kind, ScopeId scope);
  // Registers unless the name is already bound in `scope` itself (outer scopes may hold it).
  void register_unique(const Ident& name, DeclKind kind, ScopeId scope);
  void pass1_register_decls(const std::vector<TopLevelDecl>& decls, ScopeId scope);

  // Declarations (resolve_decl.cc).
  void resolve_decl(const TopLevelDecl& decl, ScopeId s);
  void resolve_field(const parser::FieldDecl& field, ScopeId s);
  // The scope a construct field's initialiser is resolved in: `s` with `now` and `caller`
  // bound (the deployment's time and the deployer), unless `s` already sees those names.
  ScopeId initialiser_scope(ScopeId s);
  void resolve_action(const parser::ActionDecl& action, ScopeId s);
  void resolve_reveal(const parser::RevealDecl& reveal, ScopeId s);

  // Behavior scopes and locals (behavior_scopes.cc).
  ScopeId push_behavior(BehaviorKind kind, ScopeId parent, Span span);
  void seed_behavior_idents(ScopeId behavior, ScopeId parent);
  void register_args(const std::vector<parser::Arg>& args, ScopeId behavior);
  void walk_arg_types(const std::vector<parser::Arg>& args, ScopeId behavior);
  void add_local(const Ident& name, LocalKind kind, ScopeId scope);
  // Binds a local in `s`, warning first when it shadows an outer binding.
  void introduce_local(const Ident& name, LocalKind kind, ScopeId s);
  void warn_shadows_outer(const Ident& name) { diagnostics_.push_back(diag::shadows_outer(name.span, name.name)); }
  ScopeId push_block(ScopeId parent, Span span) { return scopes_.push(parent, ScopeKind::Block{}, span); }

  // Statements (resolve_stmt.cc).
  using UndeclaredBuilder = Diagnostic (*)(Span, std::string_view, const std::optional<std::string>&);
  void resolve_statements(const parser::Block& block, ScopeId s);
  void resolve_stmt(const Stmt& stmt, ScopeId s);
  void resolve_declared_name(const Ident& name, ScopeId s, const std::set<std::string>& declared,
                             UndeclaredBuilder report);
  void resolve_lvalue(const parser::LValue& target, ScopeId s);

  // Expressions, names, types, guards and principals (resolve_expr.cc).
  void resolve_expr(const Expr& expr, ScopeId s);
  // `called` when the name is the callee of a call (a type name there reads as a conversion).
  void resolve_ident(const Ident& name, ScopeId s, bool called = false);
  void report_unresolved(const Ident& name, ScopeId s, bool called);
  void walk_type(const parser::Type& ty, ScopeId s);
  void resolve_guards(const std::vector<parser::Guard>& guards, ScopeId s, Span builtin_at);
  void resolve_principal(const parser::Principal& principal, ScopeId s, Span builtin_at);
  void report_unknown_predicate(const Ident& name, ScopeId s);
  void record_word(Span at, std::string_view word, BuiltinValueKind fallback, ScopeId s);

  parser::File file_;
  SourceId source_;
  ConstructKind construct_kind_;
  ScopeArena scopes_;
  ScopeId root_;
  BindingTable table_;
  std::vector<Diagnostic> diagnostics_;
  // Ordered sets, so that suggestions for events and errors are stable.
  std::set<std::string> event_names_;
  std::set<std::string> error_names_;
  // The initialiser scope made for each construct or version scope, by the latter's id.
  std::vector<std::pair<ScopeId, ScopeId>> initialiser_scopes_;
  std::uint32_t expr_depth_ = 0;
  std::uint32_t stmt_depth_ = 0;
};

}  // namespace zerlinth::resolver
