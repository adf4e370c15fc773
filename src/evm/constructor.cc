/*
 * Generates the deployment code, which fills storage and then returns the runtime code.
 * `emit_constructor` checks the native precompiles, stores the deployer, the initial field values
 * and the supply, and last copies the runtime code to memory. `emit_encrypt_trivial` leaves a
 * ciphertext handle on the stack where a plaintext would be, so the same `SSTORE` step serves
 * both. A failed check jumps to `revert_`, which undoes the whole deployment.
 */
#include "evm/generator.h"

#include <set>

#include "evm/diag.h"
#include "evm/precompile.h"
#include "evm/storage.h"
#include "support/overloaded.h"

namespace zerlinth::evm {
namespace {

using K = ir::Opcode::Kind;

// Since EIP-150, a call that asks for more gas than is available gets 63/64 of what remains
// instead of failing.
constexpr std::uint32_t kGas = 0xFFFFFFFF;

// The initial supply given to the deployer: metadata `supply: N to deployer` with a
// `balances` field to hold it.
struct SupplyPlan {
  u128 amount = 0;
  std::uint32_t balances_slot = 0;
  bool encrypted = false;
};

// Yields nothing unless the metadata allocates to the built-in deployer and a field is named
// `balances`; the first such field is used.
std::optional<SupplyPlan> supply_plan(const ir::IrModule& module) {
  auto supply = module.metadata.find("supply");
  if (supply == module.metadata.end()) return std::nullopt;
  const auto* allocation = supply->second.get_if<ir::IrMetadataValue::Allocation>();
  if (allocation == nullptr) return std::nullopt;
  if (!allocation->recipient.is_builtin("deployer")) return std::nullopt;
  for (const ir::IrField& field : module.fields) {
    if (field.name != "balances") continue;
    SupplyPlan plan{allocation->amount, slot_for_global(module.fields, field.id, module.structs), false};
    // A confidential contract, or a balances map of ciphertexts, holds encrypted balances.
    const auto* map = std::get_if<types::Ty::Map>(&field.ty.node());
    plan.encrypted = module.privacy_mode == Visibility::Confidential ||
                     (map != nullptr && map->value.is_ciphertext());
    return plan;
  }
  return std::nullopt;
}

// True when the first 18 bytes are zero, so for addresses up to 0xFFFF, which include the mock
// chain's 0x00…01XX.
bool is_native(const Address& address) {
  for (std::size_t i = 0; i < 18; ++i) {
    if (address[i] != 0) return false;
  }
  return true;
}

}  // namespace

void Codegen::emit_presence_check(Assembler& a, bool encrypts) {
  const PrecompileAddresses& p = config_.precompiles;
  // Two addresses decide for the whole table: if either is outside the native range, no check is
  // emitted, since a precompile deployed as a contract does have code.
  if (!is_native(*p.of(ir::Opcode::FheEncryptTrivial)) || !is_native(*p.of(ir::Opcode::AmnesiaBegin))) return;
  std::set<Address> needed;
  for (const ir::IrFunction& fn : module_.functions) {
    for (const ir::IrBlock& block : fn.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        if (std::optional<Address> address = p.of(instr.opcode.kind())) needed.insert(*address);
      }
    }
  }
  // The constructor's own encryption appears in no function's instructions, so its address is
  // added here. The set reduces repeated addresses to one check.
  if (encrypts || module_.privacy_mode == Visibility::Confidential) needed.insert(*p.of(ir::Opcode::FheEncryptTrivial));
  // A native precompile has no code: an address with code is some other contract.
  for (const Address& address : needed) {
    a.push_bytes({address.begin(), address.end()});
    a.op(EXTCODESIZE);
    a.op(ISZERO);
    a.op(ISZERO);
    a.push_label(revert_);
    a.op(JUMPI);
  }
}

// The selector's word at 0x40 ends at 0x5F, so its four bytes start at 0x5C and the plaintext
// follows directly at 0x60: an input of 4 + 32 = 0x24 bytes. The plaintext must fit one PUSH, at
// most 32 bytes. The result lands at 0x80.
void Codegen::emit_encrypt_trivial(Assembler& a, std::vector<std::uint8_t> plaintext) {
  const Selector& selector = precompile_selector_for(ir::Opcode::FheEncryptTrivial);
  a.push_bytes({selector.begin(), selector.end()});
  a.push_bytes({0x40});
  a.op(MSTORE);
  a.push_bytes(std::move(plaintext));
  a.push_bytes({0x60});
  a.op(MSTORE);
  a.push_bytes({0x20});
  a.push_bytes({0x80});
  a.push_bytes({0x24});
  a.push_bytes({0x5C});
  const Address address = *config_.precompiles.of(ir::Opcode::FheEncryptTrivial);
  a.push_bytes({address.begin(), address.end()});
  a.push_u32(kGas);
  a.op(STATICCALL);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  // A call to an address without code succeeds and returns nothing. Without this size test,
  // `MLOAD` would then read whatever 0x80 held before, such as an earlier field's handle.
  a.op(RETURNDATASIZE);
  a.push_bytes({0x20});
  a.op(EQ);
  a.op(ISZERO);
  a.push_label(revert_);
  a.op(JUMPI);
  a.push_bytes({0x80});
  a.op(MLOAD);
}

AsmCode Codegen::emit_constructor(std::uint32_t runtime_length) {
  Assembler a;
  revert_ = a.label("__revert__");
  a.push_bytes({0x01});
  a.op(POP);

  std::optional<SupplyPlan> supply = supply_plan(module_);
  bool encrypts = supply && supply->encrypted;
  for (const ir::IrField& field : module_.fields) encrypts = encrypts || (field.init && field.ty.is_ciphertext());
  emit_presence_check(a, encrypts);

  // Has to come before the supply step, which reads this slot to compute the deployer's balance
  // key.
  a.op(CALLER);
  a.push_u32(kDeployerSlot);
  a.op(SSTORE);

  // The two `init_base` cases come before the `field.init` test because they also work without a
  // constant.
  for (const ir::IrField& field : module_.fields) {
    // Words only the deployment knows: the deployer, and the time plus a constant.
    if (field.init_base == ir::InitBase::Deployer) {
      a.op(CALLER);
      a.push_u32(slots_.slot_of(field.id));
      a.op(SSTORE);
      continue;
    }
    if (field.init_base == ir::InitBase::DeploymentTime) {
      a.op(TIMESTAMP);
      if (const auto* offset = field.init ? std::get_if<ir::IrConstant::Integer>(&field.init->node) : nullptr) {
        // A time below 2^64 plus a constant below 2^128 cannot overflow a word.
        a.push_word(offset->value);
        a.op(ADD);
      }
      a.push_u32(slots_.slot_of(field.id));
      a.op(SSTORE);
      continue;
    }
    if (!field.init) continue;
    if (is_byte_string_type(field.ty)) {
      if (const auto* text = field.init->get_if<ir::IrConstant::Text>()) {
        emit_store_constant_bytes(a, slots_.slot_of(field.id),
                                  std::span(reinterpret_cast<const std::uint8_t*>(text->value.data()), text->value.size()));
      } else if (const auto* hex = field.init->get_if<ir::IrConstant::Hex>()) {
        emit_store_constant_bytes(a, slots_.slot_of(field.id), hex->bytes);
      }
      continue;
    }
    // PUSH fills the word with zeros on the left, so the shortest big-endian bytes are enough: 300
    // is pushed as 01 2C.
    std::vector<std::uint8_t> bytes = std::visit(
        Overloaded{
            [](const ir::IrConstant::Integer& c) { return big_endian_u128(c.value); },
            [](const ir::IrConstant::Bool& c) { return std::vector<std::uint8_t>{c.value ? std::uint8_t{1} : std::uint8_t{0}}; },
            [](const ir::IrConstant::Address& c) { return std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()); },
            [](const ir::IrConstant::Hash& c) { return std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()); },
            [](const ir::IrConstant::ZeroAddress&) { return std::vector<std::uint8_t>(20, 0); },
            [](const ir::IrConstant::Text&) { return std::vector<std::uint8_t>{0}; },
            [&](const ir::IrConstant::Hex& c) {
              // No PUSH holds more than 32 bytes, so a longer constant is reported and a 0 takes
              // its place.
              if (c.bytes.size() > 32) {
                diagnostics.push_back(diag::constant_too_long(field.span, c.bytes.size()));
                return std::vector<std::uint8_t>{0};
              }
              return c.bytes.empty() ? std::vector<std::uint8_t>{0} : c.bytes;
            },
            [](const ir::IrConstant::Duration& c) {
              return big_endian_u128(duration_seconds(c));
            },
        },
        field.init->node);
    // An encrypted field holds a ciphertext handle, never the plaintext itself.
    if (field.ty.is_ciphertext()) {
      emit_encrypt_trivial(a, std::move(bytes));
    } else {
      a.push_bytes(std::move(bytes));
    }
    a.push_u32(slots_.slot_of(field.id));
    a.op(SSTORE);
  }

  if (supply) {
    // The deployer's entry of `balances`: Keccak-256(deployer ‖ slot).
    a.push_u32(kDeployerSlot);
    a.op(SLOAD);
    a.push0();
    a.op(MSTORE);
    a.push_u32(supply->balances_slot);
    a.push_bytes({0x20});
    a.op(MSTORE);
    a.push_bytes({0x40});
    a.push0();
    a.op(KECCAK256);
    if (supply->encrypted) {
      emit_encrypt_trivial(a, big_endian_u128(supply->amount));
    } else {
      a.push_word(supply->amount);
    }
    // The storage key lies under the amount, but `SSTORE` takes the key from the top.
    a.op(SWAP1);
    a.op(SSTORE);
  }

  // `__runtime_start__` is not defined in this list, so `assemble` reports it in `unresolved` with
  // its position, where the runtime's offset has to be filled in.
  a.push_u32(runtime_length);
  a.push_label("__runtime_start__");
  a.push0();
  a.op(CODECOPY);
  a.push_u32(runtime_length);
  a.push0();
  a.op(RETURN);

  a.label_def(revert_);
  a.push0();
  a.push0();
  a.op(REVERT);
  return std::move(a).take();
}

}  // namespace zerlinth::evm
