#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "types/ty.h"

// The module-level records a synthesizer adds beside its functions. The user's own
// declarations are never changed: a record of the same name is kept as it is.
namespace zerlinth::stdlib {

// The field named `name`: the module's own when it has one (whatever its type), otherwise a
// new field of type `ty` at the construct's span, without init or slot.
ir::GlobalId ensure_field(ir::IrModule& module, std::string_view name, types::Ty ty);
// Appends the event at the construct's span unless the module has an event of that name. The
// program's own event of that name must have the standard's shape (the parameter types in
// order and their indexed flags), else error E612 at it names `standard`'s shape.
void add_event_if_absent(ir::IrModule& module, std::string name, std::vector<ir::IrEventArg> args,
                         std::string_view standard, std::vector<zerlinth::diag::Diagnostic>& out);
// Appends an error without fields at the construct's span unless one of that name exists; the
// program's own error of that name must have no fields either, else error E612.
void add_error_if_absent(ir::IrModule& module, std::string name, std::string_view standard,
                         std::vector<zerlinth::diag::Diagnostic>& out);

// The ABI type a caller sees for `ty` ("uint256", "address", "bytes32", ...).
std::string abi_name(const types::Ty& ty);
// The canonical signature of a function as its ABI entry gives it: "transfer(address,uint256)".
std::string signature_of(const ir::IrFunction& function);

}  // namespace zerlinth::stdlib
