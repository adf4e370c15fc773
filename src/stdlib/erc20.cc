/*
 * Generates the ERC-20 functions as IR over three storage fields: the supply, the balances by
 * address and the allowances by a hash of owner and spender. `synthesize` first lets
 * `resolve_conflicts` decide whether anything may be added, then ensures the fields, resolves the
 * metadata, appends the functions the user has not declared and finally declares the events and
 * errors. The builders refer to fields by id but to events and errors by name, so those names must
 * match the declarations made at the end.
 */
#include "stdlib/erc20.h"

#include <string>
#include <string_view>

#include "stdlib/conflicts.h"
#include "stdlib/func_builder.h"
#include "stdlib/metadata.h"
#include "stdlib/surface.h"

namespace zerlinth::stdlib::erc20 {
namespace {

using ir::FunctionKind;
using ir::GlobalId;
using ir::IrFunction;
using ir::IrModule;
using ir::Opcode;
using ir::Value;
using types::Ty;

// Signatures are in canonical ABI form, without spaces and with amounts as `uint256`, because they
// are compared as plain text with the user's.
constexpr StandardFunction kFunctions[] = {
    {"totalSupply", "totalSupply()"},
    {"balanceOf", "balanceOf(address)"},
    {"transfer", "transfer(address,uint256)"},
    {"transferFrom", "transferFrom(address,address,uint256)"},
    {"approve", "approve(address,uint256)"},
    {"allowance", "allowance(address,address)"},
    {"decimals", "decimals()"},
    {"symbol", "symbol()"},
    {"name", "name()"},
};
constexpr std::string_view kStandard = "ERC-20";

// Ids shared by the builders, valid for the module on which `ensure_field` was called.
struct Fields {
  GlobalId total_supply;
  GlobalId balances;
  GlobalId allowances;
};

IrFunction total_supply(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "totalSupply", FunctionKind::View, Ty::amount());
  fb.emit_return(fb.load(module, fields.total_supply));
  return std::move(fb).finish();
}

IrFunction balance_of(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "balanceOf", FunctionKind::View, Ty::amount());
  Value owner = fb.add_param("owner", Ty::address());
  Value balances = fb.load(module, fields.balances);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {balances, owner}, Ty::amount()));
  return std::move(fb).finish();
}

// The sender's balance is written before the recipient's is read, so a transfer to oneself
// leaves the balance as it was.
IrFunction transfer(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "transfer", FunctionKind::Action, Ty::boolean());
  Value to = fb.add_param("to", Ty::address());
  Value value = fb.add_param("value", Ty::amount());
  Value sender = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value balances = fb.load(module, fields.balances);
  Value balance = fb.emit_value(Opcode::MapGet, {balances, sender}, Ty::amount());
  Value enough = fb.emit_value(Opcode::Ge, {balance, value}, Ty::boolean());
  // Comes before the checked subtraction, so a caller who lacks the funds gets the named error and
  // not a bare arithmetic failure. A value of 0 passes and still logs a `Transfer`.
  emit_check_else(fb, enough, "InsufficientBalance");
  Value reduced = fb.emit_value(Opcode::SubChecked, {balance, value}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {balances, sender, reduced});
  // With a balance of 10 and a transfer of 4 to oneself, 6 is stored, read back here and raised to
  // 10. Reading the recipient before the store would give 10 + 4 = 14 and create tokens.
  Value reloaded = fb.load(module, fields.balances);
  Value received = fb.emit_value(Opcode::MapGet, {reloaded, to}, Ty::amount());
  Value increased = fb.emit_value(Opcode::AddChecked, {received, value}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {reloaded, to, increased});
  emit_event(fb, "Transfer", {sender, to, value});
  fb.emit_return(emit_bool(fb, true));
  return std::move(fb).finish();
}

// The allowance is checked before the balance; every spend decreases the allowance.
IrFunction transfer_from(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "transferFrom", FunctionKind::Action, Ty::boolean());
  Value from = fb.add_param("from", Ty::address());
  Value to = fb.add_param("to", Ty::address());
  Value value = fb.add_param("value", Ty::amount());
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  // The key hashes the owner first and the spender second. `approve` and `allowance` must use the
  // same order, since swapping the two yields another entry.
  Value key = fb.emit_value(Opcode::Keccak, {from, caller}, Ty::hash());
  Value allowances = fb.load(module, fields.allowances);
  Value allowed = fb.emit_value(Opcode::MapGet, {allowances, key}, Ty::amount());
  Value allowance_enough = fb.emit_value(Opcode::Ge, {allowed, value}, Ty::boolean());
  // Both checks stand before the first write. When allowance and balance are both too small, the
  // caller sees this error.
  emit_check_else(fb, allowance_enough, "InsufficientAllowance");
  Value balances = fb.load(module, fields.balances);
  Value balance = fb.emit_value(Opcode::MapGet, {balances, from}, Ty::amount());
  Value balance_enough = fb.emit_value(Opcode::Ge, {balance, value}, Ty::boolean());
  emit_check_else(fb, balance_enough, "InsufficientBalance");
  // No amount is treated as unlimited: after an approval of 10, spending 4 leaves 6, and the
  // largest amount shrinks in the same way.
  Value allowance_left = fb.emit_value(Opcode::SubChecked, {allowed, value}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {allowances, key, allowance_left});
  Value reduced = fb.emit_value(Opcode::SubChecked, {balance, value}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {balances, from, reduced});
  Value received = fb.emit_value(Opcode::MapGet, {balances, to}, Ty::amount());
  Value increased = fb.emit_value(Opcode::AddChecked, {received, value}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {balances, to, increased});
  emit_event(fb, "Transfer", {from, to, value});
  fb.emit_return(emit_bool(fb, true));
  return std::move(fb).finish();
}

// The allowance is overwritten, not added to.
IrFunction approve(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "approve", FunctionKind::Action, Ty::boolean());
  Value spender = fb.add_param("spender", Ty::address());
  Value value = fb.add_param("value", Ty::amount());
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value key = fb.emit_value(Opcode::Keccak, {caller, spender}, Ty::hash());
  Value allowances = fb.load(module, fields.allowances);
  fb.emit_effect(Opcode::MapSet, {allowances, key, value});
  emit_event(fb, "Approval", {caller, spender, value});
  fb.emit_return(emit_bool(fb, true));
  return std::move(fb).finish();
}

// Takes the owner as a parameter where `approve` uses the caller, so the hash of the same pair
// finds the entry written there.
IrFunction allowance(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "allowance", FunctionKind::View, Ty::amount());
  Value owner = fb.add_param("owner", Ty::address());
  Value spender = fb.add_param("spender", Ty::address());
  Value key = fb.emit_value(Opcode::Keccak, {owner, spender}, Ty::hash());
  Value allowances = fb.load(module, fields.allowances);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {allowances, key}, Ty::amount()));
  return std::move(fb).finish();
}

}  // namespace

// Conflicts are resolved before the module is touched, so a refusal leaves it unchanged.
void synthesize(IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out) {
  auto shadowed = resolve_conflicts(module, kFunctions, kStandard, options.permissive, out);
  if (!shadowed) return;

  Fields fields;
  fields.total_supply = ensure_field(module, "total_supply", Ty::amount());
  fields.balances = ensure_field(module, "balances", Ty::map(Ty::address(), Ty::amount()));
  fields.allowances = ensure_field(module, "allowances", Ty::map(Ty::hash(), Ty::amount()));

  apply_supply(module, fields.total_supply);
  // The metadata is resolved here and not inside the builders below, so its diagnostics are
  // reported even when the user's own `symbol` or `decimals` replaces the view.
  std::string name = token_name(module);
  std::string symbol = token_symbol(module, out);
  u128 decimals = token_decimals(module, /*check_range=*/true, out);

  // Each lambda runs at once inside `add`, or not at all if the name is shadowed, so capturing
  // locals by reference is sound.
  FunctionAdder add(module, std::size(kFunctions), *shadowed);
  add("totalSupply", [&] { return total_supply(module, fields); });
  add("balanceOf", [&] { return balance_of(module, fields); });
  add("transfer", [&] { return transfer(module, fields); });
  add("transferFrom", [&] { return transfer_from(module, fields); });
  add("approve", [&] { return approve(module, fields); });
  add("allowance", [&] { return allowance(module, fields); });
  add("decimals", [&] { return synth_decimals_view(module, decimals); });
  add("symbol", [&] { return synth_text_view(module, "symbol", symbol); });
  add("name", [&] { return synth_text_view(module, "name", name); });

  // The flag marks the indexed arguments, which in ERC-20 are the two addresses and not the value.
  // Events and errors are handled whichever functions were skipped.
  add_event_if_absent(module, "Transfer",
                      {{"from", Ty::address(), true}, {"to", Ty::address(), true}, {"value", Ty::amount(), false}},
                      kStandard, out);
  add_event_if_absent(module, "Approval",
                      {{"owner", Ty::address(), true}, {"spender", Ty::address(), true}, {"value", Ty::amount(), false}},
                      kStandard, out);
  add_error_if_absent(module, "InsufficientBalance", kStandard, out);
  add_error_if_absent(module, "InsufficientAllowance", kStandard, out);
}

}  // namespace zerlinth::stdlib::erc20
