#pragma once

#include <string>

#include "ir/function.h"
#include "ir/module.h"

namespace zerlinth::ir {

// A readable text of the whole module: the header and module-level records first, then one
// paragraph per function with its constants, blocks (with parameters), one instruction per
// line and the terminators. Golden tests and `zerlinthc ir` print with it; the form is stable.
std::string print_module(const IrModule& module);

// One function's paragraph as `print_module` writes it, except that without the module's
// records a struct or credential type shows by its number ("struct#0").
std::string print_function(const IrFunction& function);

}  // namespace zerlinth::ir
