/*
 * Walks a type-checked file and reports where encrypted data, or the fact that an encrypted branch
 * was taken, would become visible, along with proof payloads and destruction calls used outside
 * their permitted places. Control runs from declarations through statements to expressions, with
 * domains supplied by a table built before the walk. The walkers share a stack of flow contexts
 * and the current action's qualifiers, which the checks consult to judge a node by its
 * surroundings. Findings are kept in one list with those of earlier stages, and a stored index
 * marks where this stage's own begin. Finishing moves the results out, so it has to come last.
 */
#include "privacy/analyzer.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "privacy/diag.h"
#include "support/overloaded.h"
#include "support/limits.h"

namespace zerlinth::privacy {
namespace {

using resolver::Binding;

// Each encrypted branch leaks one bit; more than this many in one action is worth a warning.
constexpr std::uint32_t kMaxQuietEncryptedBranches = 3;

// A parenthesised callee is the same callee: `(destroy)(key)` must not slip past.
const parser::Expr& unparenthesised(const parser::Expr& expr) {
  // Each turn strips one layer, so `((f))` takes two turns, and an expression without parentheses
  // comes back as it is. The result refers into the tree.
  const parser::Expr* current = &expr;
  while (const auto* paren = std::get_if<parser::ParenExpr>(&current->node)) current = &*paren->inner;
  return *current;
}

}  // namespace

// Returns a copy of the tail of the list: with five diagnostics and a first index of 3, the last
// two.
std::vector<zerlinth::diag::Diagnostic> PrivacyCheckedFile::own_diagnostics() const {
  // Clamping keeps the start iterator within the list; an index beyond the end gives an empty
  // result.
  const std::size_t first = std::min(first_own_diagnostic, diagnostics.size());
  return {diagnostics.begin() + static_cast<std::ptrdiff_t>(first), diagnostics.end()};
}

// finish can be called only on an rvalue, hence the std::move. The analyzer is spent after that
// and goes out of scope here.
PrivacyCheckedFile analyze_privacy(types::TypedFile typed) {
  Analyzer analyzer(std::move(typed));
  analyzer.run();
  return std::move(analyzer).finish();
}

// Each initialiser reads the member before it, and members are initialised in the order the class
// declares them, so typed_, diagnostics_ and first_own_diagnostic_ must be declared in that order.
// The size is taken before this stage reports anything.
Analyzer::Analyzer(types::TypedFile typed)
    : typed_(std::move(typed)), diagnostics_(typed_.diagnostics), first_own_diagnostic_(diagnostics_.size()) {}

void Analyzer::run() {
  // The table must be filled before the walk, because the checks ask it for domains, as
  // walk_reveal does for a field.
  table_ = PrivacyTable::from_types(typed_.types);
  check_ceremony();
  for (const parser::TopLevelDecl& decl : typed_.resolved.file.top_level.decls) walk_decl(decl);
}

// Moves the members into the result, so call it once, after run.
PrivacyCheckedFile Analyzer::finish() && {
  return PrivacyCheckedFile{std::move(typed_), std::move(table_), std::move(diagnostics_), first_own_diagnostic_};
}

// ---------------------------------------------------------------------------------------
// Declarations

void Analyzer::walk_decl(const parser::TopLevelDecl& decl) {
  // The counter is shared with walk_stmt, so nested versions and the statements inside them draw
  // on one depth budget. At the limit the declaration is not entered, which bounds the recursion.
  // The return comes before the increment, so the count stays balanced.
  if (nesting_ >= limits::kMaxStmtDepth) return;
  ++nesting_;
  decl.visit(Overloaded{
      [](const parser::MetadataDecl&) {},
      [](const parser::FieldDecl&) {},
      [](const parser::StructDecl&) {},
      [](const parser::CredentialDecl&) {},
      [](const parser::ErrorDecl&) {},
      [](const parser::EventDecl&) {},
      [&](const parser::ActionDecl& action) { walk_action(action); },
      [&](const parser::ViewDecl& view) { walk_view(view); },
      [&](const parser::RevealDecl& reveal) { walk_reveal(reveal); },
      [&](const parser::VersionDecl& version) {
        for (const parser::TopLevelDecl& nested : version.decls) walk_decl(nested);
      },
      [&](const parser::MigrateDecl& migrate) { walk_block_under(FlowContext::Normal, migrate.body); },
      [&](const parser::OnDestroyBlock& handler) { walk_block_under(FlowContext::OnDestroy, handler.body); },
      [&](const parser::SelectiveDisclosureDecl& disclosure) { walk_selective_disclosure(disclosure); },
  });
  --nesting_;
}

void Analyzer::walk_action(const parser::ActionDecl& action) {
  // Set before the guards are walked, because check_ident asks action_is_verified about every name
  // it meets. It points into the tree and is cleared at the end, so names in a later view or
  // reveal are not judged by this action's qualifiers.
  qualifiers_ = &action.qualifiers;
  action_span_ = action.span;
  // The count is per action. It is reset here because walk_encrypted_when also counts branches in
  // earlier actions and in bodies outside actions, such as migrate.
  encrypted_branches_ = 0;
  contexts_.push_back(FlowContext::Normal);
  walk_guards(action.guards);
  // These expressions are walked with the qualifiers already in force, so a proof payload named in
  // the qualifier of a verified action is accepted.
  for (const parser::ActionQualifier& qualifier : action.qualifiers) {
    std::visit(Overloaded{
                   [&](const parser::VerifiedByQualifier& q) { walk_expr(q.verifier); },
                   [&](const parser::PqSignedQualifier& q) {
                     walk_expr(q.key);
                     walk_expr(q.message);
                     walk_expr(q.signature);
                   },
                   [&](const parser::VdfLockedQualifier& q) { walk_expr(q.delay); },
               },
               qualifier);
  }
  walk_block(action.body);
  // Has to follow the body walk, which does the counting. Three branches stay quiet; a fourth
  // gives a single report for the whole action, carrying the total.
  if (encrypted_branches_ > kMaxQuietEncryptedBranches) {
    report(diag::too_many_encrypted_branches(action_span_, encrypted_branches_));
  }
  contexts_.pop_back();
  qualifiers_ = nullptr;
}

void Analyzer::walk_view(const parser::ViewDecl& view) {
  contexts_.push_back(FlowContext::Normal);
  walk_guards(view.guards);
  walk_expr(view.body);
  // Only a body known to be encrypted is reported. The check follows the walk, so findings inside
  // the body come first.
  if (domain_of_expr(view.body) == PrivacyDomain::Encrypted) report(diag::encrypted_view_body(view.body.span()));
  contexts_.pop_back();
}

void Analyzer::walk_reveal(const parser::RevealDecl& reveal) {
  contexts_.push_back(FlowContext::Normal);
  walk_guards(reveal.guards);
  if (!reveal.body) {
    // A body-less reveal names the field it reveals.
    const std::optional<Binding> binding = typed_.resolved.table.get(reveal.name.span);
    // Null when the name has no binding or is bound to something other than a field; neither case
    // is reported here.
    const auto* field = binding ? binding->get_if<Binding::Field>() : nullptr;
    // A field already in plaintext has nothing to reveal.
    if (field && table_.decl_domain(field->id) == PrivacyDomain::Plaintext) {
      report(diag::plaintext_field_reveal(reveal.span));
    }
  } else {
    walk_expr(*reveal.body);
    // Both conditions are needed: an encrypted body is accepted once a target is named, and a body
    // in another domain needs no target.
    if (domain_of_expr(*reveal.body) == PrivacyDomain::Encrypted && !reveal.target) {
      report(diag::reveal_without_recipient(reveal.span));
    }
  }
  contexts_.pop_back();
}

void Analyzer::walk_selective_disclosure(const parser::SelectiveDisclosureDecl& disclosure) {
  contexts_.push_back(FlowContext::SelectiveDisclosure);
  walk_expr(disclosure.body);
  const std::optional<types::Ty> body_ty = typed_.types.get_expr(disclosure.body.span());
  // Only a type known to be something other than Bool is reported. A body with no recorded type,
  // or an unknown one, is passed over.
  if (body_ty && !body_ty->is<types::Ty::Bool>() && !body_ty->is_unknown()) {
    report(diag::disclosure_not_bool(disclosure.body.span()));
  }
  contexts_.pop_back();
}

// `only` guards name principals, not values, and are not walked.
void Analyzer::walk_guards(const std::vector<parser::Guard>& guards) {
  for (const parser::Guard& guard : guards) {
    std::visit(Overloaded{
                   [&](const parser::WhenGuard& when) { walk_expr(when.cond); },
                   [](const parser::OnlyGuard&) {},
                   [&](const parser::GivenGuard& given) { walk_expr(given.cond); },
               },
               guard);
  }
}

// ---------------------------------------------------------------------------------------
// Statements

void Analyzer::walk_block(const parser::Block& block) {
  for (const parser::Stmt& stmt : block) walk_stmt(stmt);
}

// The new context goes on top while the outer ones stay beneath it. in_encrypted_branch reads only
// the top and in_on_destroy searches the whole stack, so each push needs its matching pop.
void Analyzer::walk_block_under(FlowContext context, const parser::Block& block) {
  contexts_.push_back(context);
  walk_block(block);
  contexts_.pop_back();
}

void Analyzer::walk_stmt(const parser::Stmt& stmt) {
  // Uses the same counter and limit as walk_decl, so a statement's depth includes the declarations
  // around it.
  if (nesting_ >= limits::kMaxStmtDepth) return;
  ++nesting_;
  stmt.visit(Overloaded{
      [&](const parser::LetStmt& let) { walk_expr(let.value); },
      [&](const parser::AssignStmt& assign) { walk_assign(assign); },
      [&](const parser::ExprStmt& expr) { walk_expr(expr.expr); },
      [&](const parser::MatchStmt& match) {
        // Parts are walked in source order, so their findings come out in that order too.
        walk_expr(match.scrutinee);
        for (const parser::MatchArm& arm : match.arms) {
          walk_expr(arm.pattern);
          std::visit(Overloaded{
                         [&](const parser::Block& block) { walk_block(block); },
                         [&](const Box<parser::Stmt>& single) { walk_stmt(*single); },
                     },
                     arm.body);
        }
      },
      [&](const parser::IfStmt& branch) {
        // A plain if pushes no context, so a transfer inside one that sits in an encrypted branch
        // is still treated as being in that branch. The same holds for match, for and try bodies.
        walk_expr(branch.cond);
        walk_block(branch.then_branch);
        for (const auto& [cond, block] : branch.else_ifs) {
          walk_expr(cond);
          walk_block(block);
        }
        if (branch.else_block) walk_block(*branch.else_block);
      },
      [&](const parser::EncryptedWhenStmt& branch) { walk_encrypted_when(branch); },
      [&](const parser::ForStmt& loop) {
        walk_expr(loop.iterable);
        walk_block(loop.body);
      },
      [&](const parser::TryActionStmt& attempt) {
        walk_block(attempt.body);
        walk_block(attempt.handler);
      },
      [&](const parser::EmitStmt& emit) { walk_emit(emit); },
      [&](const parser::TransferStmt& transfer) { walk_transfer(transfer); },
      [&](const parser::AppendStmt& append) {
        // Only the values are expressions; the collection and field names are not checked.
        for (const parser::FieldAssignment& field : append.fields) walk_expr(field.value);
      },
      [&](const parser::DiscardStmt& discard) { walk_lvalue(discard.target); },
      [&](const parser::DeleteStmt& del) { walk_lvalue(del.target); },
      [&](const parser::ReturnStmt& ret) {
        if (ret.value) walk_expr(*ret.value);
      },
      [&](const parser::RevertWithStmt& revert) { walk_revert_with(revert); },
  });
  --nesting_;
}

void Analyzer::walk_assign(const parser::AssignStmt& assign) {
  // Target before value, so that findings within the two parts follow source order and precede the
  // one about the assignment itself.
  walk_lvalue(assign.target);
  walk_expr(assign.value);
  // Only a known plaintext place and a known encrypted value make a leak; `Unknown` is an
  // earlier stage's recovery and was reported there.
  if (lvalue_domain(assign.target) == PrivacyDomain::Plaintext &&
      domain_of_expr(assign.value) == PrivacyDomain::Encrypted) {
    report(diag::encrypted_into_plaintext(assign.span));
  }
}

void Analyzer::walk_encrypted_when(const parser::EncryptedWhenStmt& branch) {
  // The condition is walked before either branch context is pushed, so it is judged by the
  // surroundings of the statement.
  walk_expr(branch.cond);
  // Counts the statement once, with or without an otherwise part. Nested ones add their own: one
  // statement holding two more counts as 3.
  ++encrypted_branches_;
  // A condition of unknown domain is not reported, only one known to be plaintext.
  if (domain_of_expr(branch.cond) == PrivacyDomain::Plaintext) {
    report(diag::plaintext_encrypted_when(branch.cond.span()));
  }
  // The two branches get separate contexts, and in_encrypted_branch accepts either.
  walk_block_under(FlowContext::EncryptedThen, branch.then_branch);
  if (branch.otherwise) walk_block_under(FlowContext::EncryptedOtherwise, *branch.otherwise);
}

void Analyzer::walk_emit(const parser::EmitStmt& emit) {
  for (const parser::Expr& arg : emit.args) walk_expr(arg);
  // The arguments have already been walked, so this return skips only the branch check.
  if (!in_encrypted_branch()) return;
  // One report per statement: an encrypted argument selects the more specific diagnostic,
  // otherwise the emit itself is what gets reported.
  if (any_encrypted(emit.args)) {
    report(diag::encrypted_emit_in_branch(emit.span));
  } else {
    report(diag::emit_in_branch(emit.span));
  }
}

void Analyzer::walk_transfer(const parser::TransferStmt& transfer) {
  walk_expr(transfer.amount);
  if (transfer.from) walk_expr(*transfer.from);
  walk_expr(transfer.to);
  // Applies whatever the domain of the amount, since the transfer itself would show that the
  // branch was taken.
  if (in_encrypted_branch()) report(diag::transfer_in_branch(transfer.span));
}

void Analyzer::walk_revert_with(const parser::RevertWithStmt& revert) {
  for (const parser::Expr& arg : revert.args) walk_expr(arg);
  // A parameter-free revert only says that the branch was taken, which the revert itself shows.
  if (!in_encrypted_branch() || revert.args.empty()) return;
  // One report per statement, however many arguments are encrypted.
  if (any_encrypted(revert.args)) {
    report(diag::encrypted_revert_param(revert.span));
  } else {
    report(diag::revert_with_params_in_branch(revert.span));
  }
}

// ---------------------------------------------------------------------------------------
// Expressions

void Analyzer::walk_expr(const parser::Expr& root) {
  // Binary chains can be far longer than any recursion limit: walk with an explicit stack,
  // children pushed in reverse so that diagnostics come out in source order.
  std::vector<const parser::Expr*> pending{&root};
  auto push = [&pending](const parser::Expr& expr) { pending.push_back(&expr); };
  while (!pending.empty()) {
    // Refers to the tree node rather than the stack slot, so the pop and later pushes do not
    // invalidate it.
    const parser::Expr& expr = *pending.back();
    pending.pop_back();
    std::visit(Overloaded{
                   [](const parser::LiteralExpr&) {},
                   [&](const parser::Ident& ident) { check_ident(ident); },
                   [&](const parser::BinaryExpr& binary) {
                     // The right side is pushed first so that the left is visited first. For `a +
                     // b + c`, parsed as `(a + b) + c`, the names are visited as a, b, c.
                     push(*binary.rhs);
                     push(*binary.lhs);
                   },
                   [&](const parser::UnaryExpr& unary) { push(*unary.operand); },
                   [&](const parser::CallExpr& call) {
                     // Runs as soon as the call is reached, so a finding about the call precedes
                     // those within its callee and arguments.
                     check_call(call);
                     for (auto arg = call.args.rbegin(); arg != call.args.rend(); ++arg) push(*arg);
                     push(*call.callee);
                   },
                   [&](const parser::FieldExpr& field) { push(*field.object); },
                   [&](const parser::IndexExpr& index) {
                     push(*index.index);
                     push(*index.object);
                   },
                   [&](const parser::SliceExpr& slice) {
                     push(*slice.end_index);
                     push(*slice.start_index);
                     push(*slice.object);
                   },
                   [&](const parser::ListExpr& list) {
                     for (auto element = list.elements.rbegin(); element != list.elements.rend(); ++element) {
                       push(*element);
                     }
                   },
                   [&](const parser::ParenExpr& paren) { push(*paren.inner); },
                   [&](const parser::IfExpr& branch) {
                     push(*branch.else_branch);
                     push(*branch.then_branch);
                     push(*branch.cond);
                   },
                   [&](const parser::MatchExpr& match) {
                     // Within an arm the result goes in before the pattern, and the scrutinee goes
                     // in last. Two arms are thus visited as scrutinee, first pattern, first
                     // result, second pattern, second result.
                     for (auto arm = match.arms.rbegin(); arm != match.arms.rend(); ++arm) {
                       push(arm->result);
                       push(arm->pattern);
                     }
                     push(*match.scrutinee);
                   },
                   [&](const parser::EncryptedExpr& encrypted) { push(*encrypted.inner); },
                   [&](const parser::LambdaExpr& lambda) { push(*lambda.body); },
               },
               expr.node);
  }
}

void Analyzer::walk_lvalue(const parser::LValue& target) {
  // Targets can be long `.field` chains: gather them innermost-first without recursion.
  std::vector<const parser::Expr*> indices;
  const parser::LValue* current = &target;
  for (;;) {
    if (const auto* field = std::get_if<parser::FieldLValue>(&current->node)) {
      current = &*field->base;
    } else if (const auto* index = std::get_if<parser::IndexLValue>(&current->node)) {
      // Indices are met from the last one inwards: for `a[i][j]` the list holds j, then i. The
      // reversed loop at the end walks i before j, as written.
      indices.push_back(&index->index);
      current = &*index->base;
    } else {
      break;
    }
  }
  // A target is a name, a field or an index, and the loop has stepped past the latter two, so
  // std::get finds the name here.
  check_ident(std::get<parser::Ident>(current->node));
  for (auto index = indices.rbegin(); index != indices.rend(); ++index) walk_expr(**index);
}

void Analyzer::check_ident(const parser::Ident& ident) {
  // One verified qualifier permits the payload throughout the action. Outside an action there are
  // no qualifiers, so the check goes on.
  if (action_is_verified()) return;
  const std::optional<Binding> binding = typed_.resolved.table.get(ident.span);
  const auto* value = binding ? binding->get_if<Binding::BuiltinValue>() : nullptr;
  // Either the resolved binding or the spelling is enough, so the name is caught even when the
  // table has no binding for its span.
  const bool is_proof_payload =
      (value && value->value == resolver::BuiltinValueKind::ProofPayload) || ident.name == "proof_payload";
  if (is_proof_payload) report(diag::proof_payload_outside_verified(ident.span));
}

void Analyzer::check_call(const parser::CallExpr& call) {
  // Destruction is allowed at any depth inside a destroy handler, including within encrypted
  // branches there.
  if (in_on_destroy()) return;
  const auto* callee = std::get_if<parser::Ident>(&unparenthesised(*call.callee).node);
  // A callee that is not a plain name once its parentheses are removed, such as a field access, is
  // not checked.
  if (!callee) return;
  const std::optional<Binding> binding = typed_.resolved.table.get(callee->span);
  const auto* function = binding ? binding->get_if<Binding::StdlibFn>() : nullptr;
  // Decided by what the name resolves to, not by its spelling, so another function that happens to
  // be called destroy is not reported.
  if (function && (function->function == resolver::StdlibFnKind::Destroy ||
                   function->function == resolver::StdlibFnKind::Freeze)) {
    report(diag::destruction_outside_on_destroy(callee->span, callee->name));
  }
}

// ---------------------------------------------------------------------------------------
// Context queries

bool Analyzer::in_encrypted_branch() const {
  // Looks only at the innermost context. The emptiness test must come first, because back() on an
  // empty vector is undefined.
  return !contexts_.empty() &&
         (contexts_.back() == FlowContext::EncryptedThen || contexts_.back() == FlowContext::EncryptedOtherwise);
}

bool Analyzer::in_on_destroy() const {
  // Searches the whole stack because an encrypted branch inside the handler puts its own context
  // on top of OnDestroy.
  return std::find(contexts_.begin(), contexts_.end(), FlowContext::OnDestroy) != contexts_.end();
}

bool Analyzer::action_is_verified() const {
  // The pointer is set only while an action is being walked, so views, reveals and migrations
  // count as unverified.
  if (!qualifiers_) return false;
  return std::any_of(qualifiers_->begin(), qualifiers_->end(), [](const parser::ActionQualifier& qualifier) {
    return std::holds_alternative<parser::VerifiedByQualifier>(qualifier);
  });
}

bool Analyzer::any_encrypted(const std::vector<parser::Expr>& exprs) const {
  // An empty list gives false, so an emit without arguments gets the plain branch diagnostic.
  // Arguments of unknown domain do not count as encrypted.
  return std::any_of(exprs.begin(), exprs.end(),
                     [&](const parser::Expr& expr) { return domain_of_expr(expr) == PrivacyDomain::Encrypted; });
}

}  // namespace zerlinth::privacy
