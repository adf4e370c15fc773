/*
 * Turns a declaration's kind and id into the binding its uses receive, passing the id through
 * unchanged and consulting no table.
 */
#include "resolver/table.h"

namespace zerlinth::resolver {

Binding decl_binding(DeclKind kind, DeclId id) {
  switch (kind) {
    case DeclKind::Field: return Binding::Field{id};
    case DeclKind::Struct: return Binding::Struct{id};
    case DeclKind::Credential: return Binding::Credential{id};
    case DeclKind::Error: return Binding::Error{id};
    case DeclKind::Event: return Binding::Event{id};
    case DeclKind::Action: return Binding::Action{id};
    case DeclKind::View: return Binding::View{id};
    case DeclKind::Reveal: return Binding::Reveal{id};
    case DeclKind::SelectiveDisclosure: return Binding::SelectiveDisclosure{id};
    case DeclKind::ExternalContract: return Binding::ExternalContract{id};
  }
  // Reached only for a value outside the ten enumerators, which then counts as unresolved.
  return Binding::Unresolved{};
}

}  // namespace zerlinth::resolver
