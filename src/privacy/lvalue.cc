// Assignment targets: the domain of the place they write to.
#include <variant>
#include <vector>

#include "privacy/analyzer.h"

namespace zerlinth::privacy {
namespace {

using resolver::Binding;
using types::Ty;

const std::vector<types::StructField>* record_fields(const Ty& ty, const types::TypeTable& table) {
  if (const auto* s = ty.get_if<Ty::Struct>()) {
    return s->id.index < table.structs.size() ? &table.structs[s->id.index].fields : nullptr;
  }
  if (const auto* c = ty.get_if<Ty::Credential>()) {
    return c->id.index < table.credentials.size() ? &table.credentials[c->id.index].fields : nullptr;
  }
  return nullptr;
}

bool has_record_field(const Ty& ty, const std::string& name, const types::TypeTable& table) {
  const std::vector<types::StructField>* fields = record_fields(ty, table);
  if (!fields) return false;
  for (const types::StructField& field : *fields) {
    if (field.name == name) return true;
  }
  return false;
}

}  // namespace

PrivacyDomain Analyzer::root_domain(const parser::Ident& root) const {
  const std::optional<Binding> binding = typed_.resolved.table.get(root.span);
  if (!binding) return PrivacyDomain::Unknown;
  if (const auto* local = binding->get_if<Binding::Local>()) return table_.local_domain(local->id);
  if (const auto* field = binding->get_if<Binding::Field>()) return table_.decl_domain(field->id);
  return PrivacyDomain::Unknown;
}

PrivacyDomain Analyzer::lvalue_domain(const parser::LValue& target) const {
  // Targets can be long `.field` chains: list the steps, then fold from the root outwards.
  // The type of every step is the one the type checker recorded for it.
  std::vector<const parser::LValue*> chain;
  for (const parser::LValue* current = &target;;) {
    chain.push_back(current);
    if (const auto* field = std::get_if<parser::FieldLValue>(&current->node)) {
      current = &*field->base;
    } else if (const auto* index = std::get_if<parser::IndexLValue>(&current->node)) {
      current = &*index->base;
    } else {
      break;
    }
  }
  const types::TypeTable& types = typed_.types;
  const auto& root = std::get<parser::Ident>(chain.back()->node);
  Ty base = types.target_ty(root.span);
  PrivacyDomain domain = root_domain(root);
  for (auto step = chain.rbegin() + 1; step != chain.rend(); ++step) {
    Ty ty = types.target_ty(types::target_key(**step));
    // A base of unknown type (a decoded value, say) gives a plaintext place: where the
    // analysis cannot tell what a place holds, an encrypted value written there is reported.
    if (const auto* field = std::get_if<parser::FieldLValue>(&(*step)->node)) {
      if (has_record_field(base, field->field.name, types)) {
        domain = domain_of(ty);
      } else {
        domain = domain == PrivacyDomain::Encrypted ? PrivacyDomain::Encrypted : PrivacyDomain::Plaintext;
      }
    } else {
      // An element of a list, map or priority queue lives in its element domain.
      const bool collection = base.is<Ty::List>() || base.is<Ty::Map>() || base.is<Ty::PriorityQueue>();
      domain = collection ? domain_of(ty) : PrivacyDomain::Plaintext;
    }
    base = std::move(ty);
  }
  return domain;
}

}  // namespace zerlinth::privacy
