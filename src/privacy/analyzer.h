#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diag/diagnostic.h"
#include "parser/ast.h"
#include "privacy/domain.h"
#include "privacy/table.h"
#include "types/checker.h"
#include "types/ty.h"

namespace zerlinth::privacy {


// The kind of code being walked; ordinals are fixed. Action, view, reveal and migration
// bodies are `Normal`; the two halves of an `encrypted_when` have their own kinds.
enum class FlowContext : std::uint8_t {
  Normal = 0,
  EncryptedThen = 1,
  EncryptedOtherwise = 2,
  OnDestroy = 3,
  SelectiveDisclosure = 4,
};

// The privacy analysis' product: the checked file it was given, the domain of every local,
// declaration and expression, and the diagnostics. The list starts with the type checker's
// diagnostics (copied from `typed`); this stage's own begin at `first_own_diagnostic`.
struct PrivacyCheckedFile {
  types::TypedFile typed;
  PrivacyTable privacy;
  std::vector<zerlinth::diag::Diagnostic> diagnostics;
  std::size_t first_own_diagnostic = 0;

  // The diagnostics this stage added, in the order found.
  std::vector<zerlinth::diag::Diagnostic> own_diagnostics() const;
};

// Classifies every value by domain and reports where encrypted information would escape.
// Never throws; unknown types never give a diagnostic of their own.
PrivacyCheckedFile analyze_privacy(types::TypedFile typed);

// One syntax-directed walk with a stack of flow contexts. `analyze_privacy` is the way in;
// the steps are public so that they can be exercised one by one after `run`.
class Analyzer {
 public:
  explicit Analyzer(types::TypedFile typed);

  // Fills the table, checks a ceremony's destruction handler, then walks every declaration.
  void run();
  // Hands the product out; the analyzer is spent afterwards.
  PrivacyCheckedFile finish() &&;

  void walk_decl(const parser::TopLevelDecl& decl);
  void walk_stmt(const parser::Stmt& stmt);
  // Visits every subexpression; iterative, so a chain of any length is safe.
  void walk_expr(const parser::Expr& expr);
  // Walks the index expressions of an assignment target (and its root name).
  void walk_lvalue(const parser::LValue& target);
  // The domain of the place an assignment writes to.
  PrivacyDomain lvalue_domain(const parser::LValue& target) const;

  const PrivacyTable& table() const { return table_; }
  const std::vector<zerlinth::diag::Diagnostic>& diagnostics() const { return diagnostics_; }

 private:
  PrivacyDomain root_domain(const parser::Ident& root) const;

  void check_ceremony();
  void walk_action(const parser::ActionDecl& action);
  void walk_view(const parser::ViewDecl& view);
  void walk_reveal(const parser::RevealDecl& reveal);
  void walk_selective_disclosure(const parser::SelectiveDisclosureDecl& disclosure);
  void walk_guards(const std::vector<parser::Guard>& guards);
  void walk_block(const parser::Block& block);
  void walk_block_under(FlowContext context, const parser::Block& block);
  void walk_assign(const parser::AssignStmt& assign);
  void walk_encrypted_when(const parser::EncryptedWhenStmt& branch);
  void walk_emit(const parser::EmitStmt& emit);
  void walk_transfer(const parser::TransferStmt& transfer);
  void walk_revert_with(const parser::RevertWithStmt& revert);
  void check_ident(const parser::Ident& ident);
  void check_call(const parser::CallExpr& call);

  bool in_encrypted_branch() const;
  bool in_on_destroy() const;
  bool action_is_verified() const;
  bool any_encrypted(const std::vector<parser::Expr>& exprs) const;
  PrivacyDomain domain_of_expr(const parser::Expr& expr) const { return table_.expr_domain(expr.span()); }
  void report(zerlinth::diag::Diagnostic diagnostic) { diagnostics_.push_back(std::move(diagnostic)); }

  types::TypedFile typed_;
  PrivacyTable table_;
  std::vector<zerlinth::diag::Diagnostic> diagnostics_;
  std::size_t first_own_diagnostic_ = 0;
  std::vector<FlowContext> contexts_;
  // The qualifiers of the action being walked; null outside actions.
  const std::vector<parser::ActionQualifier>* qualifiers_ = nullptr;
  zerlinth::diag::Span action_span_;
  std::uint32_t encrypted_branches_ = 0;
  std::uint32_t nesting_ = 0;
};

}  // namespace zerlinth::privacy
