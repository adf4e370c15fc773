#pragma once

#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"

// What the contract shows callers beyond its declared functions: which actions accept value,
// and the getters of its public fields.
namespace zerlinth::stdlib {

// Marks payable every action that reads `msg.value`; every other function stays non-payable
// and refuses a call that carries value.
void mark_payable(ir::IrModule& module);

// Adds a view of the field's name for each `public` field of a plaintext word-sized type, and
// a view taking the key for a `public` map from such a key to such a value. A field whose name
// a function already bears gets no getter: warning E613 at the field says whose it is.
void add_public_getters(ir::IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out);

}  // namespace zerlinth::stdlib
