// Places in storage: a field of struct, list or map type is a reference to its slot, and so is
// every entry, element and member of struct, list or map type reached from it. Reading a member
// or an element reads that one place; reading a whole struct or list as a value copies it.
#include "lower/builder.h"
#include "lower/diag.h"
#include "support/limits.h"

namespace zerlinth::lower {

using ir::IrConstant;
using ir::Opcode;
using types::PrivacyDomain;
using types::Ty;
using zerlinth::diag::Span;

namespace {

// Only the outermost type counts: a list of amounts is a place, though its elements are not.
bool is_place_type(const Ty& ty) {
  return ty.is<Ty::Struct>() || ty.is<Ty::Credential>() || ty.is<Ty::List>() || ty.is<Ty::Map>();
}


}  // namespace

// Raises the flag for one expression and then restores the value it had before instead of clearing
// it. A call made while another place is being lowered therefore leaves the outer context switched
// on.
Value Builder::lower_place(FunctionLowering& fb, const parser::Expr& expr) {
  const bool outer = place_context_;
  place_context_ = true;
  Value value = lower_expr(fb, expr);
  place_context_ = outer;
  return value;
}

// Membership in `storage_refs` decides, not the type alone, so a struct that is already a value
// passes through unchanged. The type test is still needed because `lower_for` marks each item of a
// stored list, amounts included. The copy is a new value outside `storage_refs`, which is why
// `assign_into_local` may later rewrite a local that holds it.
Value Builder::copy_out_of_storage(FunctionLowering& fb, Value value, Span span) {
  if (!fb.storage_refs.contains(value)) return value;
  Ty ty = fb.type_of(value);
  if (ty.is<Ty::Map>() || !is_place_type(ty)) return value;
  const PrivacyDomain domain = types::domain_of(ty);
  return fb.emit_value(Opcode::StorageCopy, {value}, std::move(ty), domain, span);
}

// The get opcode takes the container and the key, and the set opcode takes the same operands
// followed by the new value. Callers build their operand lists on that order.
std::optional<Builder::Entry> Builder::element_entry(const Ty& container) const {
  if (const auto* map = container.get_if<Ty::Map>()) return Entry{map->value, Opcode::MapGet, Opcode::MapSet};
  if (const auto* list = container.get_if<Ty::List>()) return Entry{list->element, Opcode::ListGet, Opcode::ListSet};
  return std::nullopt;
}

// The member's position in the declaration is its number in both opcodes: for fields `a, b`, the
// name `b` gives `struct_get(1)` and `struct_set(1)`. An id beyond its table, a type without
// members and an unknown name all give an empty result.
std::optional<Builder::Entry> Builder::member_entry(const Ty& container, std::string_view member) const {
  const std::vector<types::StructField>* fields = nullptr;
  if (const auto* record = container.get_if<Ty::Struct>(); record && record->id.index < types().structs.size()) {
    fields = &types().structs[record->id.index].fields;
  } else if (const auto* credential = container.get_if<Ty::Credential>();
             credential && credential->id.index < types().credentials.size()) {
    fields = &types().credentials[credential->id.index].fields;
  }
  if (fields == nullptr) return std::nullopt;
  for (std::size_t j = 0; j < fields->size(); ++j) {
    if ((*fields)[j].name != member) continue;
    const auto position = static_cast<std::uint32_t>(j);
    return Entry{(*fields)[j].ty, Opcode::struct_get(position), Opcode::struct_set(position)};
  }
  return std::nullopt;
}

// Steps are stored outermost first. For `a.b[i]` they are `[i]`, then `.b`, and the root is `a`,
// so callers walk them in reverse to go from the root down. A bare name adds no step.
const parser::Ident& Builder::lvalue_root(const parser::LValue& target, std::vector<const parser::LValue*>& steps) {
  // Collected without recursion: targets can be long.
  const parser::LValue* current = &target;
  while (!std::holds_alternative<parser::Ident>(current->node)) {
    steps.push_back(current);
    if (const auto* member = std::get_if<parser::FieldLValue>(&current->node)) {
      current = &*member->base;
    } else {
      current = &*std::get<parser::IndexLValue>(current->node).base;
    }
  }
  return std::get<parser::Ident>(current->node);
}

// Loads the root field, then follows the path with one get per step, marking each result as a
// storage reference. Call it with the base of a target when the last step reaches a plain value:
// with a list of amounts `f`, `f` is a place but `f[i]` is not.
std::optional<Value> Builder::lvalue_place(FunctionLowering& fb, const parser::LValue& target) {
  std::vector<const parser::LValue*> steps;
  const parser::Ident& root = lvalue_root(target, steps);
  const FieldEntry* field = field_named_by(root);
  if (field == nullptr) return std::nullopt;
  Ty ty = declared_field_type(root);
  if (!is_place_type(ty)) return std::nullopt;
  Value place = fb.emit_value(Opcode::sload(field->id), {}, ty, field->domain, root.span);
  fb.storage_refs.insert(place);
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    std::optional<Entry> entry;
    std::vector<Value> operands{place};
    Span at = root.span;
    if (const auto* member = std::get_if<parser::FieldLValue>(&(*step)->node)) {
      entry = member_entry(ty, member->field.name);
      at = member->field.span;
    } else {
      const parser::Expr& index = std::get<parser::IndexLValue>((*step)->node).index;
      entry = element_entry(ty);
      // The index is lowered only once the container is known to have elements.
      if (entry) operands.push_back(lower_expr(fb, index));
      at = index.span();
    }
    // Also stops at a member of plain type in the middle of a path, since nothing below it has a
    // slot to refer to.
    if (!entry || !is_place_type(entry->ty)) return std::nullopt;
    ty = entry->ty;
    place = fb.emit_value(entry->get, std::move(operands), ty, types::domain_of(ty), at);
    fb.storage_refs.insert(place);
  }
  return place;
}

// The budget is shared by reference across the whole recursion, so it bounds the total number of
// values, not the depth. A struct of three plain members takes four units.
std::optional<Value> Builder::zero_value(FunctionLowering& fb, const Ty& ty, Span span, std::uint32_t& budget) {
  // Each member is an instruction: nesting could multiply them without end.
  if (ty.is<Ty::Map>() || budget == 0) return std::nullopt;
  --budget;
  if (const auto* list = ty.get_if<Ty::List>()) {
    return fb.emit_value(Opcode::struct_new(StructTypeId{0}), {}, ty, types::domain_of(list->element), span);
  }
  const auto* record = ty.get_if<Ty::Struct>();
  if (record == nullptr) return zero(fb, ty, span);
  if (record->id.index >= types().structs.size()) return std::nullopt;
  const types::StructInfo& info = types().structs[record->id.index];
  std::vector<Value> members;
  for (const types::StructField& member : info.fields) {
    std::optional<Value> nothing = zero_value(fb, member.ty, span, budget);
    // One member without a zero value, such as a map, leaves the whole struct without one.
    if (!nothing) return std::nullopt;
    members.push_back(*nothing);
  }
  auto id = struct_ids_.find(info.name);
  // Members are in declaration order, the order `member_entry` numbers them in.
  return fb.emit_value(Opcode::struct_new(id != struct_ids_.end() ? id->second : StructTypeId{0}), std::move(members),
                       ty, PrivacyDomain::Unknown, span);
}

}  // namespace zerlinth::lower
