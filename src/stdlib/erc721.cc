/*
 * Builds the intermediate-code bodies of an ERC-721 token and adds them to a module. `synthesize`
 * first settles clashes with the program's own functions, then makes sure the four storage maps
 * exist, reads the metadata, and hands one builder per function to the adder before declaring
 * events and errors. The builders share the maps through `Fields`, and they treat a zero owner as
 * the mark of a token that does not exist. Bodies that change ownership run their checks before
 * their writes, and keep the owner map, the per-token approval and the balances in step. Transfers
 * and burns share one authorization test, `emit_is_authorized`.
 */
#include "stdlib/erc721.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "stdlib/conflicts.h"
#include "stdlib/metadata.h"
#include "stdlib/surface.h"

namespace zerlinth::stdlib::erc721 {
namespace {

using ir::FunctionKind;
using ir::GlobalId;
using ir::IrFunction;
using ir::IrModule;
using ir::Opcode;
using ir::Value;
using types::Ty;

// Pairs a function name with the signature used to detect clashes. The `add` calls in `synthesize`
// follow this table entry for entry, both `safeTransferFrom` overloads included, and the adder is
// given the table's size, so a new or moved entry needs the matching change there.
constexpr StandardFunction kFunctions[] = {
    {"name", "name()"},
    {"symbol", "symbol()"},
    {"tokenURI", "tokenURI(uint256)"},
    {"balanceOf", "balanceOf(address)"},
    {"ownerOf", "ownerOf(uint256)"},
    {"getApproved", "getApproved(uint256)"},
    {"isApprovedForAll", "isApprovedForAll(address,address)"},
    {"approve", "approve(address,uint256)"},
    {"setApprovalForAll", "setApprovalForAll(address,bool)"},
    {"transferFrom", "transferFrom(address,address,uint256)"},
    {"safeTransferFrom", "safeTransferFrom(address,address,uint256)"},
    {"safeTransferFrom", "safeTransferFrom(address,address,uint256,bytes)"},
    {"supportsInterface", "supportsInterface(bytes4)"},
    // Not part of the standard: a program may declare its own of any signature.
    {"mint", ""},
    {"burn", ""},
};
constexpr std::string_view kStandard = "ERC-721";

// The interface ids `supportsInterface` answers true for: ERC-165, ERC-721, ERC-721 Metadata.
constexpr std::uint8_t kInterfaceIds[][4] = {{0x01, 0xff, 0xc9, 0xa7}, {0x80, 0xac, 0x58, 0xcd}, {0x5b, 0x5e, 0x13, 0x9f}};

// Ids of the four storage maps, filled in by `synthesize` before a builder uses them.
struct Fields {
  // Token id to owner. A zero owner means unminted or burned, which is why minting and
  // transferring to the zero address are refused.
  GlobalId owners;
  // Address to number of tokens held. It has to change together with `owners`: mint adds one, burn
  // takes one away, and a transfer does both.
  GlobalId balances;
  // Token id to the one address approved for that token, with zero meaning none. Transfer and burn
  // reset it, so an approval lasts no longer than the ownership it was given under.
  GlobalId token_approvals;
  // Keccak of (owner, operator) to a flag. Hashing the pair lets one flat map stand for a nested
  // one, but the order matters: writers and readers must put the owner first.
  GlobalId operator_approvals;
};

// The zero address owns nothing: asking for its balance reverts.
IrFunction balance_of(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "balanceOf", FunctionKind::View, Ty::amount());
  Value owner = fb.add_param("owner", Ty::address());
  Value real = fb.emit_value(Opcode::Ne, {owner, emit_zero_address(fb)}, Ty::boolean());
  // The check comes before the map read, so a query for the zero address ends in an error and not
  // in a count of 0.
  emit_check_else(fb, real, "InvalidOwner");
  Value balances = fb.load(module, fields.balances);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {balances, owner}, Ty::amount()));
  return std::move(fb).finish();
}

// A token that does not exist (its owner is the zero address) has no owner to tell: revert.
IrFunction owner_of(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "ownerOf", FunctionKind::View, Ty::address());
  Value token_id = fb.add_param("token_id", Ty::amount());
  Value owners = fb.load(module, fields.owners);
  Value owner = fb.emit_value(Opcode::MapGet, {owners, token_id}, Ty::address());
  // Existence has no flag of its own; it is read off the owner, so this test must agree with the
  // zero that `burn` stores.
  Value exists = fb.emit_value(Opcode::Ne, {owner, emit_zero_address(fb)}, Ty::boolean());
  emit_check_else(fb, exists, "TokenDoesNotExist");
  fb.emit_return(owner);
  return std::move(fb).finish();
}

// True for the three interface ids, false for every other word (0xffffffff included).
IrFunction supports_interface(const IrModule& module) {
  FuncBuilder fb = start_function(module, "supportsInterface", FunctionKind::View, Ty::boolean());
  Value id = fb.add_param("interfaceId", Ty::hash());
  // Running OR of the comparisons. It is empty until the first id has been compared, so three ids
  // give three comparisons and two ORs. The dereference after the loop relies on the id table
  // having at least one entry.
  std::optional<Value> any;
  for (const auto& bytes : kInterfaceIds) {
    ir::IrConstant::Hash word;
    // The four id bytes go to the front of the word because the ABI places a `bytes4` value at the
    // high-order end of its 32 bytes.
    std::copy(std::begin(bytes), std::end(bytes), word.bytes.begin());
    Value known = fb.emit_const(word, Ty::hash());
    Value same = fb.emit_value(Opcode::Eq, {id, known}, Ty::boolean());
    any = any ? fb.emit_value(Opcode::LogicalOr, {*any, same}, Ty::boolean()) : same;
  }
  fb.emit_return(*any);
  ir::IrFunction function = std::move(fb).finish();
  // The body handles the parameter as a full hash word, while the standard signature says
  // `bytes4`. The ABI type is therefore set by hand, since the selector is computed from the
  // signature's type names.
  function.abi_param_types = {"bytes4"};
  return function;
}

// Reads the approval map directly and leaves its value as the answer; zero stands for no approval,
// the same value transfers and burns write back.
IrFunction get_approved(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "getApproved", FunctionKind::View, Ty::address());
  Value token_id = fb.add_param("token_id", Ty::amount());
  Value approvals = fb.load(module, fields.token_approvals);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {approvals, token_id}, Ty::address()));
  return std::move(fb).finish();
}

IrFunction is_approved_for_all(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "isApprovedForAll", FunctionKind::View, Ty::boolean());
  Value owner = fb.add_param("owner", Ty::address());
  Value operator_ = fb.add_param("operator", Ty::address());
  // The owner comes first in the key, as in `setApprovalForAll`. Swapping the two would ask
  // whether the operator had approved the owner.
  Value key = fb.emit_value(Opcode::Keccak, {owner, operator_}, Ty::hash());
  Value approvals = fb.load(module, fields.operator_approvals);
  fb.emit_return(fb.emit_value(Opcode::MapGet, {approvals, key}, Ty::boolean()));
  return std::move(fb).finish();
}

// The owner or an operator the owner approved may approve; anyone else gets NotTokenOwner.
IrFunction approve(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "approve", FunctionKind::Action, std::nullopt);
  Value spender = fb.add_param("spender", Ty::address());
  Value token_id = fb.add_param("token_id", Ty::amount());
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value owners = fb.load(module, fields.owners);
  // The owner is taken from storage and not assumed to be the caller, because an operator may be
  // calling. Both the operator key and the event need the real owner.
  Value owner = fb.emit_value(Opcode::MapGet, {owners, token_id}, Ty::address());
  Value is_owner = fb.emit_value(Opcode::Eq, {caller, owner}, Ty::boolean());
  Value key = fb.emit_value(Opcode::Keccak, {owner, caller}, Ty::hash());
  Value operators = fb.load(module, fields.operator_approvals);
  Value is_operator = fb.emit_value(Opcode::MapGet, {operators, key}, Ty::boolean());
  // Narrower than `emit_is_authorized`: the address approved for this token is not accepted here,
  // so it can move the token but cannot pass the approval on.
  Value may_approve = fb.emit_value(Opcode::LogicalOr, {is_owner, is_operator}, Ty::boolean());
  emit_check_else(fb, may_approve, "NotTokenOwner");
  Value approvals = fb.load(module, fields.token_approvals);
  // Replaces the earlier approval, as a token has one at a time. Passing the zero address as
  // spender withdraws it.
  fb.emit_effect(Opcode::MapSet, {approvals, token_id, spender});
  emit_event(fb, "Approval", {owner, spender, token_id});
  fb.emit_return();
  return std::move(fb).finish();
}

// Needs no ownership check, since the key starts with the caller and so a caller can change just
// their own operators. Passing false withdraws the permission, and the setting covers tokens the
// caller receives later, because no token id is part of the key.
IrFunction set_approval_for_all(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "setApprovalForAll", FunctionKind::Action, std::nullopt);
  Value operator_ = fb.add_param("operator", Ty::address());
  Value approved = fb.add_param("approved", Ty::boolean());
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value key = fb.emit_value(Opcode::Keccak, {caller, operator_}, Ty::hash());
  Value approvals = fb.load(module, fields.operator_approvals);
  fb.emit_effect(Opcode::MapSet, {approvals, key, approved});
  emit_event(fb, "ApprovalForAll", {caller, operator_, approved});
  fb.emit_return();
  return std::move(fb).finish();
}

// Checked in this order: the receiver, the owner, the caller's authorization. The approval is
// cleared, and the sender's balance is written before the receiver's is read, so a transfer
// to oneself leaves the balance as it was.
// The safe forms (`receiver_check`) then ask a recipient that has code to accept the token
// (the back end's return hook); the form with `data` forwards it from the call data.
IrFunction transfer_from(const IrModule& module, const Fields& fields, std::string name, bool receiver_check,
                         bool with_data) {
  FuncBuilder fb = start_function(module, std::move(name), FunctionKind::Action, std::nullopt);
  Value from = fb.add_param("from", Ty::address());
  Value to = fb.add_param("to", Ty::address());
  Value token_id = fb.add_param("token_id", Ty::amount());
  // Declared so that the overload has its fourth parameter; the body built here does not read it.
  if (with_data) fb.add_param("data", Ty::bytes());
  Value zero = emit_zero_address(fb);
  Value receiver_valid = fb.emit_value(Opcode::Ne, {to, zero}, Ty::boolean());
  emit_check_else(fb, receiver_valid, "InvalidReceiver");
  Value owners = fb.load(module, fields.owners);
  Value owner = fb.emit_value(Opcode::MapGet, {owners, token_id}, Ty::address());
  Value from_owns = fb.emit_value(Opcode::Eq, {owner, from}, Ty::boolean());
  // Ties `from` to the stored owner. The balance and event code below uses `from` as the owner,
  // which is right only after this check.
  emit_check_else(fb, from_owns, "NotTokenOwner");
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value authorized =
      emit_is_authorized(fb, module, owner, caller, token_id, fields.token_approvals, fields.operator_approvals);
  // Must come before the approval is cleared, because the test reads that same approval.
  emit_check_else(fb, authorized, "NotApprovedOrOwner");
  Value approvals = fb.load(module, fields.token_approvals);
  // Without this reset the address approved by the old owner could still move the token after the
  // new owner received it.
  fb.emit_effect(Opcode::MapSet, {approvals, token_id, zero});
  fb.emit_effect(Opcode::MapSet, {owners, token_id, to});
  Value balances = fb.load(module, fields.balances);
  Value from_balance = fb.emit_value(Opcode::MapGet, {balances, from}, Ty::amount());
  // Checked subtraction reverts if the count would drop below zero, which would mean `balances`
  // and `owners` had drifted apart.
  Value from_reduced = fb.emit_value(Opcode::SubChecked, {from_balance, emit_integer(fb, 1)}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {balances, from, from_reduced});
  // Reading this after the write above matters when `from` equals `to`. With a balance of 3, the
  // sender's write stores 2, this read gives 2, and 3 is stored again. Had both reads come first,
  // the last write would store 4.
  Value to_balance = fb.emit_value(Opcode::MapGet, {balances, to}, Ty::amount());
  Value to_increased = fb.emit_value(Opcode::AddChecked, {to_balance, emit_integer(fb, 1)}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {balances, to, to_increased});
  emit_event(fb, "Transfer", {from, to, token_id});
  fb.emit_return();
  ir::IrFunction function = std::move(fb).finish();
  // The hook is set on the finished function, apart from the body, so the ownership and balance
  // writes are already part of the body when the recipient is asked. Plain `transferFrom` leaves
  // the hook unset.
  if (receiver_check) function.return_hook = ir::IrFunction::ReturnHook::OnErc721Received;
  return function;
}

// Only the deployer mints, and never to the zero address: an id "minted" to the zero address
// would stay unminted while the zero address's balance counted it.
IrFunction mint(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "mint", FunctionKind::Action, std::nullopt);
  Value to = fb.add_param("to", Ty::address());
  Value token_id = fb.add_param("token_id", Ty::amount());
  // Comes first, so a caller who is not the deployer is turned away before the receiver or the
  // token id is looked at.
  emit_assert_caller_is_deployer(fb);
  Value zero = emit_zero_address(fb);
  Value receiver_valid = fb.emit_value(Opcode::Ne, {to, zero}, Ty::boolean());
  emit_check_else(fb, receiver_valid, "InvalidReceiver");
  Value owners = fb.load(module, fields.owners);
  Value owner = fb.emit_value(Opcode::MapGet, {owners, token_id}, Ty::address());
  // A zero owner counts as unminted. Since `burn` writes zero back, a burned id passes this test
  // and can be minted again.
  Value unminted = fb.emit_value(Opcode::Eq, {owner, zero}, Ty::boolean());
  emit_check_else(fb, unminted, "TokenAlreadyMinted");
  fb.emit_effect(Opcode::MapSet, {owners, token_id, to});
  Value balances = fb.load(module, fields.balances);
  Value to_balance = fb.emit_value(Opcode::MapGet, {balances, to}, Ty::amount());
  Value to_increased = fb.emit_value(Opcode::AddChecked, {to_balance, emit_integer(fb, 1)}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {balances, to, to_increased});
  // A mint is reported as a transfer from the zero address, the ERC-721 convention that lets
  // indexers follow supply without a separate event.
  emit_event(fb, "Transfer", {zero, to, token_id});
  fb.emit_return();
  return std::move(fb).finish();
}

// Removes a token on behalf of its owner, its approved address or an operator; being the deployer
// gives no right to burn. The owner is read once at the start, and that value is still used for
// the balance and the event after the stored owner has been set to zero.
IrFunction burn(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "burn", FunctionKind::Action, std::nullopt);
  Value token_id = fb.add_param("token_id", Ty::amount());
  Value zero = emit_zero_address(fb);
  Value owners = fb.load(module, fields.owners);
  Value owner = fb.emit_value(Opcode::MapGet, {owners, token_id}, Ty::address());
  Value exists = fb.emit_value(Opcode::Ne, {owner, zero}, Ty::boolean());
  // Runs before the authorization test so that a missing token gets its own error, and so that the
  // test works with a real owner.
  emit_check_else(fb, exists, "TokenDoesNotExist");
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value authorized =
      emit_is_authorized(fb, module, owner, caller, token_id, fields.token_approvals, fields.operator_approvals);
  emit_check_else(fb, authorized, "NotApprovedOrOwner");
  Value approvals = fb.load(module, fields.token_approvals);
  // Clearing the approval keeps it from coming back to life if the same id is minted again.
  fb.emit_effect(Opcode::MapSet, {approvals, token_id, zero});
  fb.emit_effect(Opcode::MapSet, {owners, token_id, zero});
  Value balances = fb.load(module, fields.balances);
  Value owner_balance = fb.emit_value(Opcode::MapGet, {balances, owner}, Ty::amount());
  Value reduced = fb.emit_value(Opcode::SubChecked, {owner_balance, emit_integer(fb, 1)}, Ty::amount());
  fb.emit_effect(Opcode::MapSet, {balances, owner, reduced});
  emit_event(fb, "Transfer", {owner, zero, token_id});
  fb.emit_return();
  return std::move(fb).finish();
}

}  // namespace

// Takes the two map ids separately because `Fields` is private to this file, while this function
// is declared in the header. The three tests are emitted in a row and joined with OR, with no
// branch. `owner` should be the value read from the owner map; whether the token exists is not
// tested here, so callers check that themselves.
Value emit_is_authorized(FuncBuilder& fb, const IrModule& module, Value owner, Value caller, Value token_id,
                         GlobalId token_approvals, GlobalId operator_approvals) {
  Value is_owner = fb.emit_value(Opcode::Eq, {caller, owner}, Ty::boolean());
  Value approvals = fb.load(module, token_approvals);
  Value approved = fb.emit_value(Opcode::MapGet, {approvals, token_id}, Ty::address());
  Value is_approved = fb.emit_value(Opcode::Eq, {approved, caller}, Ty::boolean());
  // The caller takes the operator's place in the key, so the lookup asks whether this owner
  // approved this caller.
  Value key = fb.emit_value(Opcode::Keccak, {owner, caller}, Ty::hash());
  Value operators = fb.load(module, operator_approvals);
  Value is_operator = fb.emit_value(Opcode::MapGet, {operators, key}, Ty::boolean());
  Value owner_or_approved = fb.emit_value(Opcode::LogicalOr, {is_owner, is_approved}, Ty::boolean());
  return fb.emit_value(Opcode::LogicalOr, {owner_or_approved, is_operator}, Ty::boolean());
}

// The order matters: conflicts are settled before anything is added, and the fields must exist
// before the builders run, because the bodies refer to them by id.
void synthesize(IrModule& module, const StdlibOptions& options, std::vector<zerlinth::diag::Diagnostic>& out) {
  auto shadowed = resolve_conflicts(module, kFunctions, kStandard, options.permissive, out);
  // An empty result means the conflicts could not be settled, so no field, function, event or
  // error is added from here on.
  if (!shadowed) return;

  Fields fields;
  fields.owners = ensure_field(module, "owners", Ty::map(Ty::amount(), Ty::address()));
  fields.balances = ensure_field(module, "balances", Ty::map(Ty::address(), Ty::amount()));
  fields.token_approvals = ensure_field(module, "token_approvals", Ty::map(Ty::amount(), Ty::address()));
  fields.operator_approvals = ensure_field(module, "operator_approvals", Ty::map(Ty::hash(), Ty::boolean()));

  std::string name = token_name(module);
  std::string symbol = token_symbol(module, out);
  // A program without `base_uri` metadata still gets a `tokenURI` function, which then returns
  // empty text.
  std::string base_uri = metadata_text(module, "base_uri").value_or("");

  // The lambdas capture the fields and metadata strings by reference, so those locals are declared
  // ahead of the adder and stay alive through the calls.
  FunctionAdder add(module, std::size(kFunctions), *shadowed);
  add("name", [&] { return synth_text_view(module, "name", name); });
  add("symbol", [&] { return synth_text_view(module, "symbol", symbol); });
  // The URI does not depend on the token id.
  add("tokenURI", [&] {
    FuncBuilder fb = start_function(module, "tokenURI", FunctionKind::View, Ty::text());
    fb.add_param("token_id", Ty::amount());
    fb.emit_return(emit_text(fb, base_uri));
    return std::move(fb).finish();
  });
  add("balanceOf", [&] { return balance_of(module, fields); });
  add("ownerOf", [&] { return owner_of(module, fields); });
  add("getApproved", [&] { return get_approved(module, fields); });
  add("isApprovedForAll", [&] { return is_approved_for_all(module, fields); });
  add("approve", [&] { return approve(module, fields); });
  add("setApprovalForAll", [&] { return set_approval_for_all(module, fields); });
  add("transferFrom", [&] { return transfer_from(module, fields, "transferFrom", false, false); });
  add("safeTransferFrom", [&] { return transfer_from(module, fields, "safeTransferFrom", true, false); });
  // Same name as the entry before it, but with the `data` parameter, which gives the overload a
  // different signature and selector.
  add("safeTransferFrom", [&] { return transfer_from(module, fields, "safeTransferFrom", true, true); });
  add("supportsInterface", [&] { return supports_interface(module); });
  add("mint", [&] { return mint(module, fields); });
  add("burn", [&] { return burn(module, fields); });

  // The parameter order here must match the argument order in the `emit_event` calls. The final
  // flag marks an indexed parameter; as in the standard, the three here are indexed, while the
  // `approved` flag of `ApprovalForAll` is not.
  add_event_if_absent(module, "Transfer",
                      {{"from", Ty::address(), true}, {"to", Ty::address(), true}, {"token_id", Ty::amount(), true}},
                      kStandard, out);
  add_event_if_absent(module, "Approval",
                      {{"owner", Ty::address(), true}, {"approved", Ty::address(), true},
                       {"token_id", Ty::amount(), true}},
                      kStandard, out);
  add_event_if_absent(module, "ApprovalForAll",
                      {{"owner", Ty::address(), true}, {"operator", Ty::address(), true},
                       {"approved", Ty::boolean(), false}},
                      kStandard, out);
  // These names must match the strings given to `emit_check_else` in the builders; a check with a
  // new error name needs an entry here too.
  for (const char* error : {"NotTokenOwner", "TokenAlreadyMinted", "TokenDoesNotExist", "NotApprovedOrOwner",
                            "InvalidReceiver", "InvalidOwner"}) {
    add_error_if_absent(module, error, kStandard, out);
  }
}

}  // namespace zerlinth::stdlib::erc721
