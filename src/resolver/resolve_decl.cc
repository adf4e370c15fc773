// Pass 2 over declarations: each declaration's uses resolved in its own behavior scope.
#include "resolver/resolver_state.h"

#include <array>
#include <string_view>

#include "support/overloaded.h"

namespace zerlinth::resolver {

namespace {

// The action annotations a later stage acts on; any other name is reported.
constexpr std::array<std::string_view, 6> kActionAnnotations = {
    "precompute", "batch_up_to", "prove_offchain", "gas_budget", "non_reentrant", "initializer",
};

bool is_action_annotation(std::string_view name) {
  for (std::string_view known : kActionAnnotations) {
    if (known == name) return true;
  }
  return false;
}

}  // namespace

void Resolver::resolve_decl(const TopLevelDecl& decl, ScopeId s) {
  decl.visit(Overloaded{
      [&](const parser::MetadataDecl& d) {
        std::visit(Overloaded{
                       [&](const parser::PlainMetadata& plain) { resolve_expr(plain.value, s); },
                       [&](const parser::AllocationMetadata& allocation) {
                         resolve_expr(allocation.amount, s);
                         resolve_principal(allocation.recipient, s, d.span);
                       },
                   },
                   d.value);
      },
      [&](const parser::FieldDecl& d) {
        walk_type(d.ty, s);
        // Initialisers run at deployment, where the time and the deployer are known.
        if (d.init) resolve_expr(*d.init, initialiser_scope(s));
      },
      [&](const parser::StructDecl& d) {
        for (const parser::FieldDecl& field : d.fields) resolve_field(field, s);
      },
      [&](const parser::CredentialDecl& d) {
        for (const parser::FieldDecl& field : d.fields) resolve_field(field, s);
      },
      [&](const parser::ErrorDecl& d) {
        for (const parser::ErrorField& field : d.fields) walk_type(field.ty, s);
      },
      [&](const parser::EventDecl& d) {
        for (const parser::EventArg& arg : d.args) walk_type(arg.ty, s);
      },
      [&](const parser::ActionDecl& d) { resolve_action(d, s); },
      [&](const parser::ViewDecl& d) {
        const ScopeId b = push_behavior(BehaviorKind::View, s, d.span);
        register_args(d.args, b);
        walk_arg_types(d.args, b);
        if (d.returns) walk_type(*d.returns, b);
        resolve_guards(d.guards, b, d.span);
        resolve_expr(d.body, b);
      },
      [&](const parser::RevealDecl& d) { resolve_reveal(d, s); },
      [&](const parser::VersionDecl& d) {
        // Pass 1 already registered these names once in a scope of its own;
        // the version's body binds to this second registration.
        const ScopeId version = scopes_.push(s, ScopeKind::Version{d.number}, d.span);
        pass1_register_decls(d.decls, version);
        for (const TopLevelDecl& nested : d.decls) resolve_decl(nested, version);
      },
      [&](const parser::MigrateDecl& d) {
        resolve_statements(d.body, push_behavior(BehaviorKind::Migrate, s, d.span));
      },
      [&](const parser::OnDestroyBlock& d) {
        resolve_statements(d.body, push_behavior(BehaviorKind::OnDestroy, s, d.span));
      },
      [&](const parser::SelectiveDisclosureDecl& d) {
        // Disclosures run outside any transaction: nothing is seeded, and the
        // circuit name after `using` is not a name of this file.
        const ScopeId b = scopes_.push(s, ScopeKind::Behavior{BehaviorKind::SelectiveDisclosure}, d.span);
        register_args(d.args, b);
        walk_arg_types(d.args, b);
        resolve_expr(d.body, b);
      },
  });
}

void Resolver::resolve_field(const parser::FieldDecl& field, ScopeId s) {
  walk_type(field.ty, s);
  if (field.init) resolve_expr(*field.init, s);
}

ScopeId Resolver::initialiser_scope(ScopeId s) {
  for (const auto& [owner, scope] : initialiser_scopes_) {
    if (owner == s) return scope;
  }
  const ScopeId scope = push_block(s, scopes_.get(s).span);
  for (BuiltinValueKind value : {BuiltinValueKind::Now, BuiltinValueKind::Caller}) {
    if (!scopes_.lookup(builtin_value_name(value), s)) bind_value(scope, value);
  }
  initialiser_scopes_.emplace_back(s, scope);
  return scope;
}

void Resolver::resolve_action(const parser::ActionDecl& action, ScopeId s) {
  for (const parser::Annotation& annotation : action.annotations) {
    if (!is_action_annotation(annotation.name.name)) {
      diagnostics_.push_back(diag::unknown_annotation(annotation.name.span, annotation.name.name));
    }
    for (const parser::AnnotationArg& arg : annotation.args) {
      std::visit(Overloaded{
                     [&](const Expr& positional) { resolve_expr(positional, s); },
                     [&](const parser::NamedAnnotationArg& named) { resolve_expr(named.value, s); },
                 },
                 arg);
    }
  }

  const ScopeId b = push_behavior(BehaviorKind::Action, s, action.span);
  for (const parser::ActionQualifier& qualifier : action.qualifiers) {
    if (std::holds_alternative<parser::VerifiedByQualifier>(qualifier)) {
      bind_value(b, BuiltinValueKind::ProofPayload);
      break;
    }
  }
  register_args(action.args, b);
  walk_arg_types(action.args, b);
  resolve_guards(action.guards, b, action.span);
  for (const parser::ActionQualifier& qualifier : action.qualifiers) {
    std::visit(Overloaded{
                   [&](const parser::VerifiedByQualifier& q) { resolve_expr(q.verifier, b); },
                   [&](const parser::PqSignedQualifier& q) {
                     resolve_expr(q.key, b);
                     resolve_expr(q.message, b);
                     resolve_expr(q.signature, b);
                   },
                   [&](const parser::VdfLockedQualifier& q) { resolve_expr(q.delay, b); },
               },
               qualifier);
  }
  // The body shares the behavior scope: parameters and body locals live side by side.
  resolve_statements(action.body, b);
}

void Resolver::resolve_reveal(const parser::RevealDecl& reveal, ScopeId s) {
  const ScopeId b = push_behavior(BehaviorKind::Reveal, s, reveal.span);
  register_args(reveal.args, b);
  walk_arg_types(reveal.args, b);
  if (reveal.returns) walk_type(*reveal.returns, b);
  if (reveal.target) {
    std::visit(Overloaded{
                   [&](parser::RevealRecipient recipient) {
                     switch (recipient) {
                       case parser::RevealRecipient::Caller:
                         table_.record(reveal.span, Binding::BuiltinValue{BuiltinValueKind::Caller});
                         break;
                       case parser::RevealRecipient::Owner:
                         record_word(reveal.span, "owner", BuiltinValueKind::Owner, b);
                         break;
                       case parser::RevealRecipient::Parties:
                         record_word(reveal.span, "parties", BuiltinValueKind::Parties, b);
                         break;
                     }
                   },
                   [&](const Expr& target) { resolve_expr(target, b); },
               },
               *reveal.target);
  }
  // A reveal without a body names the field it reveals.
  if (!reveal.body) resolve_ident(reveal.name, s);
  resolve_guards(reveal.guards, b, reveal.span);
  if (reveal.body) resolve_expr(*reveal.body, b);
}

}  // namespace zerlinth::resolver
