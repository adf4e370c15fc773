#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ir/module.h"
#include "types/ty.h"

// The module-level records a synthesizer adds beside its functions. The user's own
// declarations are never changed: a record of the same name is kept as it is.
namespace zerlinth::stdlib {

// The field named `name`: the module's own when it has one (whatever its type), otherwise a
// new field of type `ty` at the construct's span, without init or slot.
ir::GlobalId ensure_field(ir::IrModule& module, std::string_view name, types::Ty ty);
// Appends the event at the construct's span unless the module has an event of that name.
void add_event_if_absent(ir::IrModule& module, std::string name, std::vector<ir::IrEventArg> args);
// Appends an error without fields at the construct's span unless one of that name exists.
void add_error_if_absent(ir::IrModule& module, std::string name);

}  // namespace zerlinth::stdlib
