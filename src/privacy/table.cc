/*
 * Turns the checker's types into privacy domains once, up front, so that later lookups by id or
 * span only read stored results and fall back to `Unknown`.
 */
#include "privacy/table.h"

namespace zerlinth::privacy {

PrivacyTable PrivacyTable::from_types(const types::TypeTable& types) {
  PrivacyTable table;
  table.local_domains.reserve(types.locals.size());
  // Appending in the order of `types.locals` keeps positions equal, so a LocalId that indexes the
  // type table finds its own domain here: with three locals, ids 0 to 2 hit and 3 reads as
  // `Unknown`.
  for (const types::Ty& ty : types.locals) table.local_domains.push_back(domain_of(ty));
  table.decl_domains.reserve(types.decls.size());
  for (const types::Ty& ty : types.decls) table.decl_domains.push_back(domain_of(ty));
  table.expr_domains.reserve(types.exprs.size());
  for (const auto& [span, ty] : types.exprs) table.expr_domains.emplace(span, domain_of(ty));
  return table;
}

PrivacyDomain PrivacyTable::local_domain(resolver::LocalId id) const {
  return id.index < local_domains.size() ? local_domains[id.index] : PrivacyDomain::Unknown;
}

PrivacyDomain PrivacyTable::decl_domain(resolver::DeclId id) const {
  return id.index < decl_domains.size() ? decl_domains[id.index] : PrivacyDomain::Unknown;
}

PrivacyDomain PrivacyTable::expr_domain(zerlinth::diag::Span span) const {
  auto found = expr_domains.find(span);
  return found == expr_domains.end() ? PrivacyDomain::Unknown : found->second;
}

}  // namespace zerlinth::privacy
