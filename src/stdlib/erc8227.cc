/*
 * Builds the intermediate-code bodies of a fungible token whose balances and allowances are stored
 * as ciphertexts, and adds them to a module. `synthesize` settles conflicts, makes sure the
 * storage fields exist, applies the supply and metadata, then registers the functions, events and
 * errors. The transfer bodies assert sufficiency on encrypted values, write the reduced amounts,
 * and re-read the receiver's balance before adding to it. Total supply and decimals stay in the
 * clear, so just the amounts tied to accounts are hidden; addresses remain visible in storage keys
 * and events.
 */
#include "stdlib/erc8227.h"

#include <string>
#include <string_view>

#include "stdlib/conflicts.h"
#include "stdlib/func_builder.h"
#include "stdlib/metadata.h"
#include "stdlib/surface.h"

namespace zerlinth::stdlib::erc8227 {
namespace {

using ir::FunctionKind;
using ir::GlobalId;
using ir::IrFunction;
using ir::IrModule;
using ir::Opcode;
using ir::Value;
using types::Ty;

// Names and signatures checked against the program's own functions. Encrypted amounts appear as
// `bytes32` in the signatures although the bodies type them as ciphertexts. The `add` calls in
// `synthesize` keep this order, and the adder receives the table's size, so change the two
// together.
constexpr StandardFunction kFunctions[] = {
    {"transferEncrypted", "transferEncrypted(address,bytes32)"},
    {"balanceOfEncrypted", "balanceOfEncrypted(address)"},
    {"transferFromEncrypted", "transferFromEncrypted(address,address,bytes32)"},
    {"approveEncrypted", "approveEncrypted(address,bytes32)"},
    {"allowanceEncrypted", "allowanceEncrypted(address,address)"},
    {"totalSupply", "totalSupply()"},
    {"decimals", "decimals()"},
    {"symbol", "symbol()"},
    {"name", "name()"},
};
constexpr std::string_view kStandard = "ERC-8227";

// Ids of the storage fields that the builders share, set by `synthesize` before the bodies are
// built.
struct Fields {
  // A plain amount, unlike the two maps, so `totalSupply` can return it as stored.
  GlobalId total_supply;
  // Holder address to encrypted balance.
  GlobalId balances;
  // Keccak of (owner, spender) to encrypted allowance. The owner comes first wherever the key is
  // built, otherwise a spender would look up the wrong entry.
  GlobalId allowances;
};

// Shared by parameters, map types and operation results, so that what is stored and what is
// computed have the same type.
Ty encrypted_amount() { return Ty::ciphertext(Ty::amount()); }
Ty encrypted_bool() { return Ty::ciphertext(Ty::boolean()); }

// An encrypted comparison cannot steer a branch, so each sufficiency check is an encrypted
// assertion and every body is one block.
IrFunction transfer_encrypted(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "transferEncrypted", FunctionKind::Action, Ty::boolean());
  Value to = fb.add_param("to", Ty::address());
  Value amount = fb.add_param("encryptedAmount", encrypted_amount());
  Value sender = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value balances = fb.load(module, fields.balances);
  Value balance = fb.emit_value(Opcode::MapGet, {balances, sender}, encrypted_amount());
  // Greater-or-equal lets a holder send everything: a balance of 5 against an amount of 5 passes
  // and leaves an encrypted 0.
  Value enough = fb.emit_value(Opcode::FheCmpGe, {balance, amount}, encrypted_bool());
  // Stands ahead of the subtraction and the writes, which count on the balance covering the
  // amount.
  fb.emit_effect(Opcode::AssertEncrypted, {enough});
  Value reduced = fb.emit_value(Opcode::FheSub, {balance, amount}, encrypted_amount());
  Value for_sender = fb.load(module, fields.balances);
  fb.emit_effect(Opcode::MapSet, {for_sender, sender, reduced});
  // Read after the sender's write, so a transfer to oneself leaves the balance as it was.
  Value for_receiver = fb.load(module, fields.balances);
  // The value read at the start must not be reused here. Sending 4 to oneself from a balance of 10
  // stores 6, reads 6 and stores 10; adding to the earlier value would store 14.
  Value received = fb.emit_value(Opcode::MapGet, {for_receiver, to}, encrypted_amount());
  Value increased = fb.emit_value(Opcode::FheAdd, {received, amount}, encrypted_amount());
  fb.emit_effect(Opcode::MapSet, {for_receiver, to, increased});
  // The event carries the ciphertext, so it shows who sent to whom but not how much in clear.
  emit_event(fb, "TransferEncrypted", {sender, to, amount});
  // The result is a constant true. A shortfall is left to the encrypted assertion and is not
  // reported as false.
  fb.emit_return(emit_bool(fb, true));
  return std::move(fb).finish();
}

// Returns the stored ciphertext without decrypting it, so the caller gets an encrypted value and
// not a readable number.
IrFunction balance_of_encrypted(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "balanceOfEncrypted", FunctionKind::View, encrypted_amount());
  Value holder = fb.add_param("holder", Ty::address());
  Value balances = fb.load(module, fields.balances);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {balances, holder}, encrypted_amount()));
  return std::move(fb).finish();
}

// The repeated loads and the recomputed key are left for the optimizer to merge.
IrFunction transfer_from_encrypted(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "transferFromEncrypted", FunctionKind::Action, Ty::boolean());
  Value from = fb.add_param("from", Ty::address());
  Value to = fb.add_param("to", Ty::address());
  Value amount = fb.add_param("encryptedAmount", encrypted_amount());
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  // `from` is the owner and the caller is the spender, the same order `approveEncrypted` uses when
  // it writes the allowance.
  Value key = fb.emit_value(Opcode::Keccak, {from, caller}, Ty::hash());
  Value allowances = fb.load(module, fields.allowances);
  Value allowed = fb.emit_value(Opcode::MapGet, {allowances, key}, encrypted_amount());
  Value allowance_enough = fb.emit_value(Opcode::FheCmpGe, {allowed, amount}, encrypted_bool());
  // The allowance and the balance are asserted separately, and both assertions come before the
  // first write. An allowance of 8 does not help if the balance is 5 and the amount is 6.
  fb.emit_effect(Opcode::AssertEncrypted, {allowance_enough});
  Value balances = fb.load(module, fields.balances);
  Value balance = fb.emit_value(Opcode::MapGet, {balances, from}, encrypted_amount());
  Value balance_enough = fb.emit_value(Opcode::FheCmpGe, {balance, amount}, encrypted_bool());
  fb.emit_effect(Opcode::AssertEncrypted, {balance_enough});
  // Uses the allowance read at the top, which is still current because nothing has written to that
  // map in between.
  Value allowance_left = fb.emit_value(Opcode::FheSub, {allowed, amount}, encrypted_amount());
  Value allowances_again = fb.load(module, fields.allowances);
  Value key_again = fb.emit_value(Opcode::Keccak, {from, caller}, Ty::hash());
  // Reduces the allowance by the amount moved, so repeated calls draw on one total: an allowance
  // of 10 has 4 left after a transfer of 6. This also applies when the caller is `from`, who then
  // needs an allowance to themselves.
  fb.emit_effect(Opcode::MapSet, {allowances_again, key_again, allowance_left});
  Value reduced = fb.emit_value(Opcode::FheSub, {balance, amount}, encrypted_amount());
  Value for_sender = fb.load(module, fields.balances);
  fb.emit_effect(Opcode::MapSet, {for_sender, from, reduced});
  Value for_receiver = fb.load(module, fields.balances);
  // Read after the write for `from`, for the same reason as in `transferEncrypted`: when `from`
  // equals `to`, the balance must come out unchanged.
  Value received = fb.emit_value(Opcode::MapGet, {for_receiver, to}, encrypted_amount());
  Value increased = fb.emit_value(Opcode::FheAdd, {received, amount}, encrypted_amount());
  fb.emit_effect(Opcode::MapSet, {for_receiver, to, increased});
  // Names `from` and not the caller as the sender, since it is that account's balance that went
  // down.
  emit_event(fb, "TransferEncrypted", {from, to, amount});
  fb.emit_return(emit_bool(fb, true));
  return std::move(fb).finish();
}

// Sets the allowance to the given ciphertext and does not add to the old one: approving 5 after 3
// leaves 5. The caller's balance is not compared, so an approval may exceed what the caller holds;
// the balance is checked when the allowance is spent.
IrFunction approve_encrypted(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "approveEncrypted", FunctionKind::Action, Ty::boolean());
  Value spender = fb.add_param("spender", Ty::address());
  Value amount = fb.add_param("encryptedAmount", encrypted_amount());
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value key = fb.emit_value(Opcode::Keccak, {caller, spender}, Ty::hash());
  Value allowances = fb.load(module, fields.allowances);
  fb.emit_effect(Opcode::MapSet, {allowances, key, amount});
  emit_event(fb, "ApprovalEncrypted", {caller, spender, amount});
  fb.emit_return(emit_bool(fb, true));
  return std::move(fb).finish();
}

// Rebuilds the key with the owner first and returns the ciphertext as stored, so it reflects the
// reductions made by `transferFromEncrypted`.
IrFunction allowance_encrypted(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "allowanceEncrypted", FunctionKind::View, encrypted_amount());
  Value owner = fb.add_param("owner", Ty::address());
  Value spender = fb.add_param("spender", Ty::address());
  Value key = fb.emit_value(Opcode::Keccak, {owner, spender}, Ty::hash());
  Value allowances = fb.load(module, fields.allowances);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {allowances, key}, encrypted_amount()));
  return std::move(fb).finish();
}

IrFunction total_supply(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "totalSupply", FunctionKind::View, Ty::amount());
  fb.emit_return(fb.load(module, fields.total_supply));
  return std::move(fb).finish();
}

}  // namespace

void synthesize(IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out) {
  auto shadowed = resolve_conflicts(module, kFunctions, kStandard, options.permissive, out);
  // Stops before the module gains fields or functions when the conflicts could not be settled.
  if (!shadowed) return;

  Fields fields;
  fields.total_supply = ensure_field(module, "total_supply", Ty::amount());
  fields.balances = ensure_field(module, "balances", Ty::map(Ty::address(), encrypted_amount()));
  fields.allowances = ensure_field(module, "allowances", Ty::map(Ty::hash(), encrypted_amount()));

  // Needs the id of the `total_supply` field, so it has to follow the `ensure_field` calls.
  apply_supply(module, fields.total_supply);
  std::string name = token_name(module);
  std::string symbol = token_symbol(module, out);
  u128 decimals = token_decimals(module, /*check_range=*/false, out);

  // The metadata values are computed before this point because the lambdas capture them by
  // reference.
  FunctionAdder add(module, std::size(kFunctions), *shadowed);
  add("transferEncrypted", [&] { return transfer_encrypted(module, fields); });
  add("balanceOfEncrypted", [&] { return balance_of_encrypted(module, fields); });
  add("transferFromEncrypted", [&] { return transfer_from_encrypted(module, fields); });
  add("approveEncrypted", [&] { return approve_encrypted(module, fields); });
  add("allowanceEncrypted", [&] { return allowance_encrypted(module, fields); });
  add("totalSupply", [&] { return total_supply(module, fields); });
  add("decimals", [&] { return synth_decimals_view(module, decimals); });
  add("symbol", [&] { return synth_text_view(module, "symbol", symbol); });
  add("name", [&] { return synth_text_view(module, "name", name); });

  // The addresses are indexed so that logs can be filtered by account, while the encrypted amount
  // is plain event data. Parameter order must match the `emit_event` calls in both transfer
  // bodies.
  add_event_if_absent(module, "TransferEncrypted",
                      {{"from", Ty::address(), true}, {"to", Ty::address(), true},
                       {"encryptedAmount", encrypted_amount(), false}},
                      kStandard, out);
  add_event_if_absent(module, "ApprovalEncrypted",
                      {{"owner", Ty::address(), true}, {"spender", Ty::address(), true},
                       {"encryptedAmount", encrypted_amount(), false}},
                      kStandard, out);
  add_error_if_absent(module, "InsufficientEncryptedBalance", kStandard, out);
  add_error_if_absent(module, "InsufficientEncryptedAllowance", kStandard, out);
}

}  // namespace zerlinth::stdlib::erc8227
