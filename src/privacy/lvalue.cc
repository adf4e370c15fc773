// Assignment targets: their static type and the domain of the place they write to.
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

const types::StructField* record_field(const Ty& ty, const std::string& name, const types::TypeTable& table) {
  const std::vector<types::StructField>* fields = record_fields(ty, table);
  if (!fields) return nullptr;
  for (const types::StructField& field : *fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The checker's field typing without its diagnostics: what it would reject is `Unknown`.
Ty field_type(const Ty& object, const std::string& name, const types::TypeTable& table) {
  const bool is_len = name == "len" || name == "length";
  if (const types::StructField* field = record_field(object, name, table)) return field->ty;
  if (object.is<Ty::Text>() || object.is<Ty::Bytes>()) return is_len ? Ty::amount() : Ty::unknown();
  if (const auto* list = object.get_if<Ty::List>()) {
    if (is_len) return Ty::amount();
    if (name == "first" || name == "last" || name == "argmax" || name == "argmin") return *list->element;
    return Ty::unknown();
  }
  if (const auto* map = object.get_if<Ty::Map>()) {
    if (is_len) return Ty::amount();
    if (name == "keys") return Ty::list(*map->key);
    if (name == "values") return Ty::list(*map->value);
    if (name == "argmax" || name == "argmin") return *map->key;
    return Ty::unknown();
  }
  if (const auto* queue = object.get_if<Ty::PriorityQueue>()) {
    if (is_len) return Ty::amount();
    if (name == "top" || name == "top_key") return *queue->key;
    if (name == "top_value") return *queue->value;
    return Ty::unknown();
  }
  if (const auto* ns = object.get_if<Ty::Namespace>()) {
    if (ns->which == types::Namespace::Msg) {
      if (name == "value") return Ty::amount();
      if (name == "sender") return Ty::address();
      if (name == "data") return Ty::bytes();
    } else {
      if (name == "number") return Ty::amount();
      if (name == "timestamp") return Ty::time();
      if (name == "hash") return Ty::hash();
    }
  }
  return Ty::unknown();
}

// The checker's element typing without its diagnostics.
Ty element_type(const Ty& object) {
  if (object.is<Ty::Bytes>()) return Ty::bytes();
  if (const auto* list = object.get_if<Ty::List>()) return *list->element;
  if (const auto* map = object.get_if<Ty::Map>()) return *map->value;
  if (const auto* queue = object.get_if<Ty::PriorityQueue>()) return *queue->value;
  return Ty::unknown();
}

}  // namespace

Ty Analyzer::root_type(const parser::Ident& root) const {
  return types::type_of_name_use(typed_.resolved.table, typed_.types, root.span);
}

PrivacyDomain Analyzer::root_domain(const parser::Ident& root) const {
  const std::optional<Binding> binding = typed_.resolved.table.get(root.span);
  if (!binding) return PrivacyDomain::Unknown;
  if (const auto* local = binding->get_if<Binding::Local>()) return table_.local_domain(local->id);
  if (const auto* field = binding->get_if<Binding::Field>()) return table_.decl_domain(field->id);
  return PrivacyDomain::Unknown;
}

Analyzer::TargetFacts Analyzer::target_facts(const parser::LValue& target) const {
  // Targets can be long `.field` chains: list the steps, then fold from the root outwards.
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
  const auto& root = std::get<parser::Ident>(chain.back()->node);
  TargetFacts facts{root_type(root), root_domain(root)};
  for (auto step = chain.rbegin() + 1; step != chain.rend(); ++step) {
    // A base of unknown type (a decoded value, say) gives a plaintext place: where the
    // analysis cannot tell what a place holds, an encrypted value written there is reported.
    if (const auto* field = std::get_if<parser::FieldLValue>(&(*step)->node)) {
      Ty ty = field_type(facts.ty, field->field.name, typed_.types);
      if (record_field(facts.ty, field->field.name, typed_.types)) {
        facts.domain = domain_of(ty);
      } else {
        facts.domain = facts.domain == PrivacyDomain::Encrypted ? PrivacyDomain::Encrypted : PrivacyDomain::Plaintext;
      }
      facts.ty = std::move(ty);
    } else {
      // An element of a list, map or priority queue lives in its element domain.
      Ty ty = element_type(facts.ty);
      const bool collection =
          facts.ty.is<Ty::List>() || facts.ty.is<Ty::Map>() || facts.ty.is<Ty::PriorityQueue>();
      facts.domain = collection ? domain_of(ty) : PrivacyDomain::Plaintext;
      facts.ty = std::move(ty);
    }
  }
  return facts;
}

PrivacyDomain Analyzer::lvalue_domain(const parser::LValue& target) const { return target_facts(target).domain; }

Ty Analyzer::lvalue_type_from_ast(const parser::LValue& target) const { return target_facts(target).ty; }

}  // namespace zerlinth::privacy
