#pragma once

#include <unordered_map>
#include <vector>

#include "support/flat_map.h"
#include "diag/diagnostic.h"
#include "privacy/domain.h"
#include "resolver/binding.h"
#include "types/table.h"

namespace zerlinth::privacy {

// The domain of every local, declaration and expression, derived from the types the
// checker recorded. An index beyond a list, or a span absent from the map, reads as `Unknown`.
struct PrivacyTable {
  std::vector<PrivacyDomain> local_domains;  // indexed by resolver::LocalId
  std::vector<PrivacyDomain> decl_domains;   // indexed by resolver::DeclId
  FlatMap<zerlinth::diag::Span, PrivacyDomain> expr_domains;

  // The domain of each entry of the type table's `locals`, `decls` and `exprs`.
  static PrivacyTable from_types(const types::TypeTable& types);

  PrivacyDomain local_domain(resolver::LocalId id) const;
  PrivacyDomain decl_domain(resolver::DeclId id) const;
  // The domain of the expression with exactly this span.
  PrivacyDomain expr_domain(zerlinth::diag::Span span) const;
};

}  // namespace zerlinth::privacy
