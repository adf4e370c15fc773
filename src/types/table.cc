/*
 * Stores and looks up the checker's types, with ids indexing vectors that grow on demand and spans
 * keying maps; a missing type reads as `Unknown`, except in `get_expr`, which returns nothing.
 */
#include "types/table.h"

namespace zerlinth::types {
namespace {

void store(std::vector<Ty>& list, std::uint32_t index, Ty ty) {
  // Storing at index 5 in a list of 2 resizes it to 6 and leaves 2 to 4 `Unknown`. Widening before
  // the addition keeps the largest 32-bit index from wrapping to 0 where `size_t` is 64 bits.
  if (list.size() <= index) list.resize(std::size_t{index} + 1, Ty::unknown());
  list[index] = std::move(ty);
}

Ty load(const std::vector<Ty>& list, std::uint32_t index) {
  return index < list.size() ? list[index] : Ty::unknown();
}

}  // namespace

void TypeTable::set_local(resolver::LocalId id, Ty ty) { store(locals, id.index, std::move(ty)); }
void TypeTable::set_decl(resolver::DeclId id, Ty ty) { store(decls, id.index, std::move(ty)); }
Ty TypeTable::local_ty(resolver::LocalId id) const { return load(locals, id.index); }
Ty TypeTable::decl_ty(resolver::DeclId id) const { return load(decls, id.index); }

std::optional<Ty> TypeTable::get_expr(diag::Span span) const {
  auto it = exprs.find(span);
  if (it == exprs.end()) return std::nullopt;
  return it->second;
}

void TypeTable::set_expr(diag::Span span, Ty ty) { exprs.insert_or_assign(span, std::move(ty)); }

Ty TypeTable::target_ty(diag::Span key) const {
  auto it = targets.find(key);
  return it == targets.end() ? Ty::unknown() : it->second;
}

void TypeTable::set_target(diag::Span key, Ty ty) { targets.insert_or_assign(key, std::move(ty)); }

void TypeTable::record_lift(LiftMarker marker) { lifts.push_back(std::move(marker)); }

const ChoiceTypeInfo* TypeTable::choice_of(const Ty& ty) const {
  const auto* choice = ty.get_if<Ty::Choice>();
  // The pointer leads into `choices`, so adding a choice may invalidate it.
  return choice && choice->id.index < choices.size() ? &choices[choice->id.index] : nullptr;
}

std::optional<std::uint32_t> TypeTable::variant_index(const Ty& ty, std::string_view variant) const {
  const ChoiceTypeInfo* info = choice_of(ty);
  if (!info) return std::nullopt;
  // For variants open and closed, `closed` gives 1; with duplicates the first match wins.
  for (std::size_t i = 0; i < info->variants.size(); ++i) {
    if (info->variants[i] == variant) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

void TypeTable::shrink_to_fit() {
  locals.shrink_to_fit();
  decls.shrink_to_fit();
  exprs.shrink_to_fit();
  targets.shrink_to_fit();
}

}  // namespace zerlinth::types
