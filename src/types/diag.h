#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"

// Every diagnostic the type checker can report, one builder per problem kind. Types are
// passed already rendered.
namespace zerlinth::types::diag {

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;

// E201: a value whose type is not the one its place expects; where a time or a duration is
// expected, the help says how one is written.
Diagnostic type_mismatch(Span at, std::string_view expected, std::string_view found);
// E201: a text literal where a choice is expected that names none of its `variants`; the
// help lists them (or, for a choice written without values, says how to name one that has).
Diagnostic not_a_variant(Span at, std::string_view expected, std::string_view literal,
                         const std::vector<std::string>& variants);
// E201: a value of one choice where another is expected (each `choice` written in the source
// is a type of its own); the help says how to share the field's choice.
Diagnostic other_choice(Span at, std::string_view expected, std::string_view found);
// E202: a binary operator (or a call of a non-function, with "call") over operands it does not
// take; `+` or `-` of a number and a time or duration gets help on writing a duration.
Diagnostic binary_not_applicable(Span at, std::string_view op, std::string_view lhs, std::string_view rhs);
// E202: a unary operator over an operand it does not take.
Diagnostic unary_not_applicable(Span at, std::string_view op, std::string_view operand);
// E203: a method a standard-library module or external contract does not have.
Diagnostic no_method(Span at, std::string_view method, std::string_view module);
// E205: a call with the wrong number of arguments.
Diagnostic wrong_arity(Span at, std::string_view callee, std::size_t expected, std::size_t given);
// E206: indexing a value that has no elements.
Diagnostic not_indexable(Span at, std::string_view ty);
// E207: a field or method name the value's type does not have.
Diagnostic no_field(Span at, std::string_view ty, std::string_view field);
// E208: a lambda where no function type is expected.
Diagnostic lambda_without_expected_type(Span at);
// E211: `encrypted(...)` over a ciphertext.
Diagnostic double_encryption(Span at);
// E213: `revert_with` with the wrong number of error fields.
Diagnostic error_arity(Span at, std::string_view error, std::size_t expected, std::size_t given);
// E214: `emit` with the wrong number of event arguments.
Diagnostic event_arity(Span at, std::string_view event, std::size_t expected, std::size_t given);
// E215: a match pattern whose type is not the scrutinee's.
Diagnostic pattern_mismatch(Span at, std::string_view expected, std::string_view found);
// E220: `return` inside an action or the destruction handler.
Diagnostic return_in_action(Span at);
// E228: `for each` over something that is not a list.
Diagnostic for_over_non_list(Span at, std::string_view found);
// E230: `[]` with nothing to say what it holds.
Diagnostic empty_list_without_type(Span at);
// E231: a type name that names something else; `refers_to` describes the binding kind.
Diagnostic not_a_type(Span at, std::string_view name, std::string_view refers_to);
// E232: an expression beyond the depth the checker walks.
Diagnostic expression_too_deep(Span at);
// E304 (warning): a body-less reveal of a field that is not encrypted.
Diagnostic reveal_of_plaintext(Span at);

}  // namespace zerlinth::types::diag
