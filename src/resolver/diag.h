#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diag/diagnostic.h"

// Every diagnostic the resolver can report, one builder per problem kind.
namespace zerlinth::resolver::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E101: a declaration, parameter or external contract whose name is already taken.
Diagnostic duplicate_declaration(Span at, std::string_view name);
// E102: a name use that no enclosing scope binds.
Diagnostic unresolved(Span at, std::string_view name, const std::optional<std::string>& suggestion);
// E102: a language-provided word used where it is not bound, with help saying where it is;
// nothing for a name that is no such word.
std::optional<Diagnostic> unavailable_builtin(Span at, std::string_view name);
// E102: a type name used as a value or, when `called`, as a conversion function; the help
// says how a value of that type is written.
Diagnostic type_name_as_value(Span at, std::string_view name, bool called);
// E106: a principal name that is neither a built-in predicate nor (for bare names) visible.
Diagnostic unknown_predicate(Span at, std::string_view name, const std::optional<std::string>& suggestion);
// E107: an import; only the standard library can be used so far. `path` is dotted.
Diagnostic unsupported_import(Span at, std::string_view path);
// E108: `emit` of an event this construct does not declare.
Diagnostic unknown_event(Span at, std::string_view name, const std::optional<std::string>& suggestion);
// E109: `revert_with` of an error type this construct does not declare.
Diagnostic unknown_error(Span at, std::string_view name, const std::optional<std::string>& suggestion);
// E110: an action annotation the compiler does not act on.
Diagnostic unknown_annotation(Span at, std::string_view name);
// E113: an expression beyond the depth the resolver walks.
Diagnostic expression_too_deep(Span at);
// E201 (warning): a local hides a declaration, local, module or built-in function.
Diagnostic shadows_outer(Span at, std::string_view name);
// E202 (warning): a local hides a language-provided value.
Diagnostic shadows_builtin(Span at, std::string_view name);

}  // namespace zerlinth::resolver::diag
