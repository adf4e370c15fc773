#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/flat_map.h"
#include "diag/diagnostic.h"
#include "parser/ast.h"
#include "resolver/resolver.h"
#include "types/stdlib.h"
#include "types/table.h"
#include "types/ty.h"

namespace zerlinth::types {

// The type checker's product: the resolver's output it was given, the filled type table,
// and the checker's diagnostics in the order found (all errors except the E304 warning).
struct TypedFile {
  resolver::ResolvedFile resolved;
  TypeTable types;
  std::vector<zerlinth::diag::Diagnostic> diagnostics;
};

// Types every declaration, local and expression of `resolved`. Never throws: what cannot be
// typed gets `Unknown`, which is accepted everywhere without further diagnostics.
TypedFile typecheck(resolver::ResolvedFile resolved);

// The key of an assignment target (or of a place along its path) in `TypeTable::targets`:
// the span of its root name, of its last `.field` name or of its last index expression.
zerlinth::diag::Span target_key(const parser::LValue& target);

// A text literal, also in parentheses: the way a value of a choice is written.
bool is_text_literal(const parser::Expr& expr);

// The state of one checking run. `typecheck` is the way in; the steps are public so that
// they can be exercised one by one.
class Checker {
 public:
  explicit Checker(resolver::ResolvedFile resolved);

  // The three passes: structs and credentials, signatures, then every declaration.
  void run();
  // Hands the product out; the checker is spent afterwards.
  TypedFile finish() &&;

  void check_decl(const parser::TopLevelDecl& decl);
  void check_stmt(const parser::Stmt& stmt);
  void check_guard(const parser::Guard& guard);
  // Both record their result under the expression's span.
  Ty synth_expr(const parser::Expr& expr);
  Ty check_expr(const parser::Expr& expr, const Ty& expected);

  Ty lower_type(const parser::Type& type);
  Ty resolve_ident_ty(const parser::Ident& ident);
  Ty synth_call(const parser::CallExpr& call);
  Ty field_access_ty(const Ty& object, const parser::Ident& field);
  Ty indexed_elem_ty(const Ty& object, zerlinth::diag::Span index_span);
  // Types an assignment target and records it, and each place along its path, in the table.
  Ty synth_lvalue(const parser::LValue& target);
  Ty check_signature_call(const Signature& signature, std::string_view name, const std::vector<parser::Expr>& args,
                          zerlinth::diag::Span call_span);

  const TypeTable& types() const { return table_; }
  const std::vector<zerlinth::diag::Diagnostic>& diagnostics() const { return diagnostics_; }

 private:
  void register_records();
  void register_signatures();
  Ty synth_node(const parser::Expr& expr);
  Ty synth_binary(const parser::BinaryExpr& binary);
  Ty synth_list(const parser::ListExpr& list);
  // The arms' results are checked against `expected` when there is one, else against the
  // first arm's type.
  Ty synth_match(const parser::MatchExpr& match, const std::optional<Ty>& expected);
  // A match arm's pattern against the scrutinee's type: a text literal names a variant of a
  // choice scrutinee; any other pattern has the scrutinee's type (E215).
  void check_pattern(const Ty& scrutinee, const parser::Expr& pattern);
  // The body of a view or reveal against its declared result; a `choice` written without
  // values takes the choice the body has, and the declaration's type says so.
  void check_result(const parser::Expr& body, const std::optional<parser::Type>& returns,
                    const parser::Ident& name, resolver::DeclKind kind);
  std::optional<Ty> try_external_call(const parser::CallExpr& call);
  std::optional<Ty> try_method_call(const parser::CallExpr& call);
  Ty check_lambda(const parser::LambdaExpr& lambda, const Ty& expected);
  void check_block(const parser::Block& block);
  void check_assign(const parser::AssignStmt& assign);
  void check_match(const parser::MatchStmt& match);
  void check_for(const parser::ForStmt& for_stmt);
  void check_append(const parser::AppendStmt& append);
  // How a wrong argument count of `emit` or `revert_with` is reported.
  using ArityDiagnostic = zerlinth::diag::Diagnostic (*)(zerlinth::diag::Span, std::string_view, std::size_t,
                                                         std::size_t);
  // The arguments of the event or error `name` against its `declared` types (null when it
  // has none: the arguments are then only synthesized).
  void check_declared_args(const std::vector<Ty>* declared, const parser::Ident& name,
                           const std::vector<parser::Expr>& args, zerlinth::diag::Span span, ArityDiagnostic arity);
  void check_args_against(const std::vector<parser::Expr>& args, const std::vector<Ty>& params, std::size_t count);
  void check_action(const parser::ActionDecl& action);
  void check_reveal(const parser::RevealDecl& reveal);
  void give_params_types(const std::vector<parser::Arg>& args);
  void give_local_type(zerlinth::diag::Span name_span, Ty ty);
  Ty declared_type(const parser::Type& type);
  Ty field_type(const parser::FieldDecl& field);
  std::optional<resolver::DeclId> find_decl(const parser::Ident& name, resolver::DeclKind kind) const;
  const std::vector<StructField>* record_fields(const Ty& ty) const;
  static bool both_known_and_differ(const Ty& a, const Ty& b);
  std::string render(const Ty& ty) const { return ty.render(table_); }
  void report(zerlinth::diag::Diagnostic diagnostic) { diagnostics_.push_back(std::move(diagnostic)); }

  resolver::ResolvedFile resolved_;
  TypeTable table_;
  std::vector<zerlinth::diag::Diagnostic> diagnostics_;
  // Types written once in the source are lowered once, keyed by the type's span, so that a
  // parameter or field type read by two passes gives one diagnostic and one choice record.
  FlatMap<zerlinth::diag::Span, Ty> lowered_;
  std::uint32_t expr_depth_ = 0;
  std::uint32_t stmt_depth_ = 0;
  bool in_action_ = false;
  std::optional<Ty> return_ty_;
  bool fields_encrypted_by_default_ = false;
};

}  // namespace zerlinth::types
