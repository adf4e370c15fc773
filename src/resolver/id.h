#pragma once

#include "support/id.h"

namespace zerlinth::resolver {

struct DeclTag {};
struct LocalTag {};
struct ScopeTag {};
// Index into `BindingTable::decls`, consecutive from 0 in registration order.
using DeclId = Id<DeclTag>;
// Index into `BindingTable::locals`, consecutive from 0 in order of introduction.
using LocalId = Id<LocalTag>;
// Index into the `ScopeArena`; scope 0 is the root.
using ScopeId = Id<ScopeTag>;

}  // namespace zerlinth::resolver
