// Pass 1: every declaration name registered in the scope that declares it.
#include "resolver/resolver_state.h"

#include "support/overloaded.h"

namespace zerlinth::resolver {

void Resolver::bind_value(ScopeId scope, BuiltinValueKind value) {
  scopes_.bind(scope, builtin_value_name(value), Binding::BuiltinValue{value});
}

void Resolver::register_decl(const Ident& name, DeclKind kind, ScopeId scope) {
  const DeclId id{static_cast<std::uint32_t>(table_.decls.size())};
  table_.add_decl(DeclInfo{name.name, name.span, id, scope, name.span, kind});
  scopes_.bind(scope, name.name, decl_binding(kind, id));
}

// Registers unless the name is already bound in `scope` itself (outer scopes may hold it).
void Resolver::register_unique(const Ident& name, DeclKind kind, ScopeId scope) {
  if (scopes_.lookup_here(name.name, scope)) {
    diagnostics_.push_back(diag::duplicate_declaration(name.span, name.name));
    return;
  }
  register_decl(name, kind, scope);
}

void Resolver::pass1_register_decls(const std::vector<TopLevelDecl>& decls, ScopeId scope) {
  for (const TopLevelDecl& decl : decls) {
    decl.visit(Overloaded{
        [](const parser::MetadataDecl&) {},
        [&](const parser::FieldDecl& field) {
          // A field may take the place of a language-provided value of the
          // construct scope, but not of another declaration.
          const std::optional<Binding> here = scopes_.lookup_here(field.name.name, scope);
          if (here && !here->is<Binding::BuiltinValue>()) {
            diagnostics_.push_back(diag::duplicate_declaration(field.name.span, field.name.name));
            return;
          }
          register_decl(field.name, DeclKind::Field, scope);
        },
        [&](const parser::StructDecl& d) { register_unique(d.name, DeclKind::Struct, scope); },
        [&](const parser::CredentialDecl& d) { register_unique(d.name, DeclKind::Credential, scope); },
        [&](const parser::ErrorDecl& d) {
          error_names_.insert(d.name.name);
          register_unique(d.name, DeclKind::Error, scope);
        },
        [&](const parser::EventDecl& d) {
          event_names_.insert(d.name.name);
          register_unique(d.name, DeclKind::Event, scope);
        },
        [&](const parser::ActionDecl& d) { register_unique(d.name, DeclKind::Action, scope); },
        [&](const parser::ViewDecl& d) { register_unique(d.name, DeclKind::View, scope); },
        [&](const parser::RevealDecl& d) {
          if (d.body) register_unique(d.name, DeclKind::Reveal, scope);
        },
        [&](const parser::VersionDecl& d) {
          const ScopeId version = scopes_.push(scope, ScopeKind::Version{d.number}, d.span);
          pass1_register_decls(d.decls, version);
        },
        [](const parser::MigrateDecl&) {},
        [](const parser::OnDestroyBlock&) {},
        [&](const parser::SelectiveDisclosureDecl& d) {
          register_unique(d.name, DeclKind::SelectiveDisclosure, scope);
        },
    });
  }
}

}  // namespace zerlinth::resolver
