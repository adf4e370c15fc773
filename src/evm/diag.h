#pragma once

#include <string_view>

#include "diag/diagnostic.h"

// Every diagnostic the EVM back end can report, one builder per kind. E423 (two fields in one
// slot) is built by the IR stage's `slot_annotation_conflict`, which the back end reports.
namespace zerlinth::evm::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E518: an `only` guard on a built-in predicate that has no real check in the generated code;
// `predicate` is the predicate's name as written after `only`.
Diagnostic unlowered_builtin_predicate(Span at, std::string_view predicate);
// E520: a cryptographic opcode without a method on the version 0.9 helper contract, built for
// a target other than `mockchain`; `opcode` is the opcode's stable name.
Diagnostic no_helper_method(Span at, std::string_view opcode, std::string_view target);

}  // namespace zerlinth::evm::diag
