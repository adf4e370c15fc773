#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/flat_map.h"
#include "diag/diagnostic.h"
#include "resolver/id.h"
#include "types/ty.h"

namespace zerlinth::types {

// One field of a struct or credential, in declaration order.
struct StructField {
  std::string name;
  Ty ty;
  diag::Span span;
};

// A declared struct: its name, its fields, the span of its name and of the whole declaration.
struct StructInfo {
  std::string name;
  std::vector<StructField> fields;
  diag::Span name_span;
  diag::Span span;
};

// A declared credential; the same shape as a struct.
struct CredentialInfo {
  std::string name;
  std::vector<StructField> fields;
  diag::Span name_span;
  diag::Span span;
};

// One inline `choice` type. Every occurrence in the source gets its own record, so two
// textually equal choice types are different types.
struct ChoiceTypeInfo {
  std::vector<std::string> variants;
  diag::Span span;
};

// A plaintext operand that must be lifted into a ciphertext before its operation: the
// operand expression's span, its own type and the type it is lifted to.
struct LiftMarker {
  diag::Span span;
  Ty from;
  Ty to;
  friend bool operator==(const LiftMarker&, const LiftMarker&) = default;
};

// The type checker's result: the type of every declaration, local, expression and
// assignment target, the records that struct, credential and choice ids index, and the lifts the checker asked for.
struct TypeTable {
  std::vector<Ty> locals;  // indexed by resolver::LocalId
  std::vector<Ty> decls;   // indexed by resolver::DeclId
  std::vector<StructInfo> structs;
  std::vector<CredentialInfo> credentials;
  std::vector<ChoiceTypeInfo> choices;
  std::vector<LiftMarker> lifts;  // in the order the checker found them
  FlatMap<diag::Span, Ty> exprs;
  // Assignment targets and every place along their path (`a`, `a.b`, `a.b[k]`), keyed by
  // the span of the step's last part (see `types::target_key`).
  FlatMap<diag::Span, Ty> targets;
  std::unordered_map<resolver::DeclId, std::vector<Ty>> error_fields;
  std::unordered_map<resolver::DeclId, std::vector<Ty>> event_args;

  // Stores `ty` at the index, growing the list with `Unknown` up to it; replaces an old entry.
  void set_local(resolver::LocalId id, Ty ty);
  void set_decl(resolver::DeclId id, Ty ty);
  // A copy of the stored type, or `Unknown` beyond the list.
  Ty local_ty(resolver::LocalId id) const;
  Ty decl_ty(resolver::DeclId id) const;
  // The type recorded for the expression with exactly this span.
  std::optional<Ty> get_expr(diag::Span span) const;
  // Records (or replaces) the type of the expression at `span`.
  void set_expr(diag::Span span, Ty ty);
  // The type recorded for the assignment target keyed at `key`; `Unknown` when none is.
  Ty target_ty(diag::Span key) const;
  // Records (or replaces) the type of the assignment target keyed at `key`.
  void set_target(diag::Span key, Ty ty);
  void record_lift(LiftMarker marker);
  // The record of `ty` when it is a choice this table knows; null for any other type.
  const ChoiceTypeInfo* choice_of(const Ty& ty) const;
  // The number of `variant` among the variants of the choice `ty` (declaration order, from 0):
  // the word that stands for it. Nothing when `ty` is no known choice or has no such variant.
  std::optional<std::uint32_t> variant_index(const Ty& ty, std::string_view variant) const;
  // Gives back the room the tables grew beyond their entries; for a complete table.
  void shrink_to_fit();
};

}  // namespace zerlinth::types
