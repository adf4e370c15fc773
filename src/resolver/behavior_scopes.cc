// Behavior scopes with their seeded built-in values, parameters and locals, and the shadowing warnings.
#include "resolver/resolver_state.h"

#include <array>

#include "support/overloaded.h"

namespace zerlinth::resolver {

namespace {

// The values seeded into every behavior scope (except selective disclosures), in order.
constexpr std::array<BuiltinValueKind, 5> kBehaviorValues = {
    BuiltinValueKind::Caller, BuiltinValueKind::Now, BuiltinValueKind::CurrentBlock, BuiltinValueKind::Block,
    BuiltinValueKind::Msg,
};

}  // namespace

// The scope has to exist before seeding, which binds names into it.
ScopeId Resolver::push_behavior(BehaviorKind kind, ScopeId parent, Span span) {
  const ScopeId behavior = scopes_.push(parent, ScopeKind::Behavior{kind}, span);
  seed_behavior_idents(behavior, parent);
  return behavior;
}

// A construct declaration of the same name takes the place of the seeded value.
void Resolver::seed_behavior_idents(ScopeId behavior, ScopeId parent) {
  for (BuiltinValueKind value : kBehaviorValues) {
    // The lookup starts at the parent, not at the new scope: if a declaration named `now` is
    // visible there, `now` is not seeded and the name keeps meaning that declaration.
    if (!scopes_.lookup(builtin_value_name(value), parent)) bind_value(behavior, value);
  }
}

void Resolver::register_args(const std::vector<parser::Arg>& args, ScopeId behavior) {
  for (const parser::Arg& arg : args) {
    // Only this scope is searched, so a parameter may reuse an outer name without a report. Seeded
    // values live in this scope too, so a parameter named `caller` counts as a duplicate once
    // `caller` has been seeded.
    if (scopes_.lookup_here(arg.name.name, behavior)) {
      diagnostics_.push_back(diag::duplicate_declaration(arg.name.span, arg.name.name));
      // A rejected parameter gets no local, and the earlier binding stays: for (a, b, a) only the
      // first two are added.
      continue;
    }
    add_local(arg.name, LocalKind::Param, behavior);
  }
}

// Types are walked for rejected duplicates as well, since this loop does not look at the names.
void Resolver::walk_arg_types(const std::vector<parser::Arg>& args, ScopeId behavior) {
  for (const parser::Arg& arg : args) walk_type(arg.ty, behavior);
}

void Resolver::add_local(const Ident& name, LocalKind kind, ScopeId scope) {
  // The id is the list size before the new entry goes in, so it equals that entry's position: with
  // four locals present the next id is 4. Tables indexed by LocalId depend on this.
  const LocalId id{static_cast<std::uint32_t>(table_.locals.size())};
  table_.add_local(LocalInfo{name.name, name.span, id, scope, name.span, kind});
  scopes_.bind(scope, name.name, Binding::Local{id});
}

void Resolver::introduce_local(const Ident& name, LocalKind kind, ScopeId s) {
  // The lookup must come before `add_local`, or the new name would find itself and warn about its
  // own declaration.
  if (const std::optional<Binding> outer = scopes_.lookup(name.name, s)) {
    // There is no catch-all case, so a new binding alternative does not compile until its
    // shadowing behaviour is chosen here.
    std::visit(Overloaded{
                   [&](Binding::Field) { warn_shadows_outer(name); },
                   [&](Binding::Struct) { warn_shadows_outer(name); },
                   [&](Binding::Credential) { warn_shadows_outer(name); },
                   [&](Binding::Error) { warn_shadows_outer(name); },
                   [&](Binding::Event) { warn_shadows_outer(name); },
                   [&](Binding::Action) { warn_shadows_outer(name); },
                   [&](Binding::View) { warn_shadows_outer(name); },
                   [&](Binding::Reveal) { warn_shadows_outer(name); },
                   [](Binding::SelectiveDisclosure) {},
                   [&](Binding::Local) { warn_shadows_outer(name); },
                   [&](Binding::BuiltinValue) {
                     diagnostics_.push_back(diag::shadows_builtin(name.span, name.name));
                   },
                   [](Binding::Predicate) {},
                   [&](Binding::StdlibModule) { warn_shadows_outer(name); },
                   [&](Binding::StdlibFn) { warn_shadows_outer(name); },
                   [](Binding::ExternalContract) {},
                   [](Binding::Unresolved) {},
               },
               outer->value);
  }
  // Shadowing only warns; the local is added in either case and gets a fresh id.
  add_local(name, kind, s);
}

}  // namespace zerlinth::resolver
