/*
 * Writes a per-address key registry into a module as ready-made IR. `synthesize` settles name
 * conflicts first, then finds or creates the two maps, and only then has the bodies built, since
 * they reach those maps through the ids in `Fields`. Whether an address counts as registered
 * depends on its flag alone, so registering and revoking test and flip that flag for the caller's
 * own address. Events and errors come last, which works because the bodies refer to them by name.
 */
#include "stdlib/erc8231.h"

#include <string_view>

#include "stdlib/conflicts.h"
#include "stdlib/func_builder.h"
#include "stdlib/surface.h"

namespace zerlinth::stdlib::erc8231 {
namespace {

using ir::FunctionKind;
using ir::GlobalId;
using ir::IrFunction;
using ir::IrModule;
using ir::Opcode;
using ir::Value;
using types::Ty;

// `update_key` is only reserved: nothing of that name is synthesized, so its name alone counts.
constexpr StandardFunction kFunctions[] = {
    {"is_registered", "is_registered(address)"},
    {"key_of", "key_of(address)"},
    {"algorithm_id", "algorithm_id()"},
    {"register", "register(bytes)"},
    {"revoke", "revoke()"},
    {"update_key", ""},
};
constexpr std::string_view kStandard = "ERC-8231";

// Positions in the module's field list. Both must be set before a body is built, because `load`
// indexes the list with them directly.
struct Fields {
  GlobalId keys;
  GlobalId registered;
};

IrFunction is_registered(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "is_registered", FunctionKind::View, Ty::boolean());
  Value account = fb.add_param("account", Ty::address());
  Value registered = fb.load(module, fields.registered);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {registered, account}, Ty::boolean()));
  return std::move(fb).finish();
}

IrFunction key_of(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "key_of", FunctionKind::View, Ty::pq_key());
  Value account = fb.add_param("account", Ty::address());
  Value keys = fb.load(module, fields.keys);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {keys, account}, Ty::pq_key()));
  return std::move(fb).finish();
}

// `register` is a reserved word in C++, so this function has another name than the one it emits.
// The key is filed under the caller, so an account can only register for itself. After a
// revocation the flag is false again, and a new registration overwrites the old key.
IrFunction register_key(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "register", FunctionKind::Action, std::nullopt);
  Value key = fb.add_param("pk", Ty::pq_key());
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value registered = fb.load(module, fields.registered);
  Value already = fb.emit_value(Opcode::MapGet, {registered, caller}, Ty::boolean());
  // `emit_check_else` continues when its condition is true, so the flag has to be inverted. A flag
  // of true compared with false gives false and leads to the revert.
  Value fresh = fb.emit_value(Opcode::Eq, {already, emit_bool(fb, false)}, Ty::boolean());
  emit_check_else(fb, fresh, "AlreadyRegistered");
  // The check has made its pass block current, so both writes and the event below run only for a
  // caller who was not registered.
  Value keys = fb.load(module, fields.keys);
  fb.emit_effect(Opcode::MapSet, {keys, caller, key});
  fb.emit_effect(Opcode::MapSet, {registered, caller, emit_bool(fb, true)});
  emit_event(fb, "KeyRegistered", {caller, key});
  fb.emit_return();
  return std::move(fb).finish();
}

// The stored key stays in `keys`, so `key_of` still returns it after a revocation.
IrFunction revoke(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "revoke", FunctionKind::Action, std::nullopt);
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value registered = fb.load(module, fields.registered);
  Value present = fb.emit_value(Opcode::MapGet, {registered, caller}, Ty::boolean());
  // The flag already has the sense the check needs and is used without inversion. A second
  // revocation in a row therefore reverts before it writes or emits.
  emit_check_else(fb, present, "NotRegistered");
  fb.emit_effect(Opcode::MapSet, {registered, caller, emit_bool(fb, false)});
  emit_event(fb, "KeyRevoked", {caller});
  fb.emit_return();
  return std::move(fb).finish();
}

}  // namespace

void synthesize(IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out) {
  auto shadowed = resolve_conflicts(module, kFunctions, kStandard, options.permissive, out);
  // Without a result nothing below runs, so the module gets no fields, functions, events or errors
  // from here.
  if (!shadowed) return;

  Fields fields;
  fields.keys = ensure_field(module, "keys", Ty::map(Ty::address(), Ty::pq_key()));
  fields.registered = ensure_field(module, "registered", Ty::map(Ty::address(), Ty::boolean()));

  // The bodies are passed as callables because `start_function` numbers a function by the current
  // length of the function list. If they were all built before the first was appended, they would
  // share one number.
  FunctionAdder add(module, std::size(kFunctions), *shadowed);
  add("is_registered", [&] { return is_registered(module, fields); });
  add("key_of", [&] { return key_of(module, fields); });
  add("algorithm_id", [&] { return synth_integer_view(module, "algorithm_id", 1); });
  add("register", [&] { return register_key(module, fields); });
  add("revoke", [&] { return revoke(module, fields); });

  // The last member of each argument is its indexed flag. It is part of the shape that a user's
  // own event of this name is compared with.
  add_event_if_absent(module, "KeyRegistered", {{"who", Ty::address(), true}, {"pk", Ty::pq_key(), false}}, kStandard,
                      out);
  add_event_if_absent(module, "KeyUpdated",
                      {{"who", Ty::address(), true}, {"old_pk", Ty::pq_key(), false}, {"new_pk", Ty::pq_key(), false}},
                      kStandard, out);
  add_event_if_absent(module, "KeyRevoked", {{"who", Ty::address(), true}}, kStandard, out);
  add_error_if_absent(module, "NotRegistered", kStandard, out);
  add_error_if_absent(module, "AlreadyRegistered", kStandard, out);
}

}  // namespace zerlinth::stdlib::erc8231
