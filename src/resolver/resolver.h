#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "parser/ast.h"
#include "resolver/binding.h"
#include "resolver/scope.h"
#include "resolver/table.h"

namespace zerlinth::resolver {


// The file it was given, its scopes, and the binding of every name use, keyed by the
// use's span. A use that resolved to nothing is bound to Binding::Unresolved; a span with
// no entry is no name use at all.
struct ResolvedFile {
  parser::File file;
  ScopeArena scopes;
  BindingTable table;
};

// Binds every name use of `file`; problems come back as diagnostics in the order found,
// never as a throw. Errors mean the bindings may hold Unresolved entries; the two shadowing
// diagnostics (E201, E202) are warnings.
std::pair<ResolvedFile, std::vector<diag::Diagnostic>> resolve(parser::File file, diag::SourceId source);

}  // namespace zerlinth::resolver
