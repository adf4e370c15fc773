/*
 * Finds or appends the module-level records that synthesized code refers to, and spells types and
 * signatures in ABI form. Fields are matched by name alone, while events and errors of the same
 * name are also compared by shape. A shape is a text built from `abi_name`, so two declarations
 * agree exactly when their texts are equal, and the same texts serve in the diagnostic.
 */
#include "stdlib/surface.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "stdlib/diag.h"
#include "types/domain.h"

namespace zerlinth::stdlib {

ir::GlobalId ensure_field(ir::IrModule& module, std::string_view name, types::Ty ty) {
  // By position, which is what a field's id means; the back stages index `fields` with it.
  for (std::size_t i = 0; i < module.fields.size(); ++i) {
    if (module.fields[i].name == name) return ir::GlobalId{static_cast<std::uint32_t>(i)};
  }
  // The id is the length before the append, which is the position the new field will take. With
  // three fields present it is 3.
  ir::GlobalId id{static_cast<std::uint32_t>(module.fields.size())};
  // Derived before the next statement, because `ty` is moved into the new field there.
  types::PrivacyDomain domain = types::domain_of(ty);
  module.fields.push_back(ir::IrField{std::string(name), std::move(ty), id, module.span, domain, std::nullopt, std::nullopt});
  return id;
}

namespace {

// Argument names are left out, so a user may rename them freely. `KeyRegistered` comes out as
// `KeyRegistered(address indexed,bytes)`.
std::string event_shape(std::string_view name, const std::vector<ir::IrEventArg>& args) {
  std::string out = std::string(name) + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) out += ",";
    out += abi_name(args[i].ty);
    if (args[i].indexed) out += " indexed";
  }
  return out + ")";
}

std::string error_shape(std::string_view name, const std::vector<types::Ty>& fields) {
  std::string out = std::string(name) + "(";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += ",";
    out += abi_name(fields[i]);
  }
  return out + ")";
}

}  // namespace

std::string abi_name(const types::Ty& ty) {
  using types::Ty;
  if (ty.is<Ty::Amount>() || ty.is<Ty::Time>() || ty.is<Ty::Duration>()) return "uint256";
  if (ty.is<Ty::Hash>() || ty.is<Ty::Ciphertext>()) return "bytes32";
  if (ty.is<Ty::Text>()) return "string";
  if (ty.is<Ty::Address>()) return "address";
  if (ty.is<Ty::Bool>()) return "bool";
  if (ty.is<Ty::Choice>()) return "uint8";
  if (ty.is<Ty::Unit>()) return "";
  // The element is named first and the brackets follow, so a list of lists of amounts becomes
  // `uint256[][]`.
  if (const auto* list = ty.get_if<Ty::List>()) return abi_name(list->element) + "[]";
  // Whatever was not matched above is announced as `bytes`, so a new type with another ABI form
  // needs its own test before this line.
  return "bytes";
}

// An entry in `abi_param_types` overrides the name derived from the type at the same position.
// That list may be shorter than the parameters, and the rest are then derived.
std::string signature_of(const ir::IrFunction& function) {
  std::string out = function.name.name + "(";
  for (std::size_t i = 0; i < function.params.size(); ++i) {
    if (i != 0) out += ",";
    // A struct or choice parameter is named as the back end types it, `bytes`, until records are laid out.
    out += i < function.abi_param_types.size() ? function.abi_param_types[i]
                                               : abi_name(types::erase_named(function.params[i].ty));
  }
  return out + ")";
}

void add_event_if_absent(ir::IrModule& module, std::string name, std::vector<ir::IrEventArg> args,
                         std::string_view standard, std::vector<zerlinth::diag::Diagnostic>& out) {
  bool present = false;
  // Must be built while `args` is intact, because the append at the end moves it away.
  const std::string shape = event_shape(name, args);
  // The loop does not stop at the first match. If several events share the name, each one with a
  // different shape gets its own diagnostic at its own span.
  for (const ir::IrEvent& event : module.events) {
    if (event.name != name) continue;
    present = true;
    std::string declared = event_shape(name, event.args);
    if (declared != shape) out.push_back(diag::nonstandard_shape(event.span, "event", name, standard, shape, declared));
  }
  // A mismatched event counts as present too, so the standard one is not added beside it.
  if (present) return;
  module.events.push_back(ir::IrEvent{std::move(name), std::move(args), module.span});
}

void add_error_if_absent(ir::IrModule& module, std::string name, std::string_view standard,
                         std::vector<zerlinth::diag::Diagnostic>& out) {
  bool present = false;
  // The errors added here carry no fields, so the expected shape is the name with empty
  // parentheses, such as `NotRegistered()`. A user's version with one address field reads
  // `NotRegistered(address)` and is reported.
  const std::string shape = name + "()";
  for (const ir::IrError& error : module.errors) {
    if (error.name != name) continue;
    present = true;
    std::string declared = error_shape(name, error.fields);
    if (declared != shape) out.push_back(diag::nonstandard_shape(error.span, "error", name, standard, shape, declared));
  }
  if (present) return;
  module.errors.push_back(ir::IrError{std::move(name), {}, module.span});
}

}  // namespace zerlinth::stdlib
