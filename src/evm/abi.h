#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ir/module.h"

namespace zerlinth::evm {

using Selector = std::array<std::uint8_t, 4>;

// The layout type text of a type nested in a list or map ("uint256", "struct", "_", ...).
std::string render_ty(const types::Ty& ty);
// The Solidity ABI type of `ty` ("uint256", "bytes32", "address", "bytes", ...).
std::string abi_type_of(const types::Ty& ty);
// The same, with a struct of `structs` as the tuple of its members ("(address,uint256)").
std::string abi_type_of(const types::Ty& ty, const std::vector<ir::IrStruct>& structs);

// "name(type,type)" with the ABI types of the parameters, arguments or error fields.
std::string canonical_signature(std::string_view name, const std::vector<ir::IrParam>& params,
                                const std::vector<ir::IrStruct>& structs = {});
std::string event_canonical_signature(std::string_view name, const std::vector<ir::IrEventArg>& args,
                                      const std::vector<ir::IrStruct>& structs = {});
std::string error_canonical_signature(std::string_view name, const std::vector<types::Ty>& fields,
                                      const std::vector<ir::IrStruct>& structs = {});

// The ABI type of a function's `k`-th parameter: the narrower type synthesis named for it, or
// the one its IR type gives.
std::string param_abi_type(const ir::IrFunction& function, std::size_t k, const std::vector<ir::IrStruct>& structs = {});
// The function's canonical signature, with the parameter types of `param_abi_type`.
std::string function_signature(const ir::IrFunction& function, const std::vector<ir::IrStruct>& structs = {});
// "payable" for an action that reads `msg.value`, "view" for views and reveals, otherwise
// "nonpayable".
std::string_view state_mutability(const ir::IrFunction& function);

// Whether a function of this kind is callable from outside (and so has a selector).
bool has_selector(ir::FunctionKind kind, bool include_tests);

struct FunctionSelector {
  std::string signature;
  std::string name;
  Selector selector;
};
// The selector of every externally callable function, in module order.
std::vector<FunctionSelector> compute_selectors(const ir::IrModule& module, bool include_tests);

// The module's ABI as one line of JSON: functions, then events, then errors.
std::string emit_abi(const ir::IrModule& module, bool include_tests);

}  // namespace zerlinth::evm
