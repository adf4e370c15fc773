#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "resolver/binding.h"
#include "types/ty.h"

namespace zerlinth::types {

// The type of a built-in function or standard-library method. With `unchecked_args` the
// arguments are only synthesized, never compared with `params`: the callable takes any
// number of values of any type.
struct Signature {
  std::vector<Ty> params;
  Ty ret;
  bool unchecked_args = false;
};

// The signature of a built-in function, by the resolver's function number.
Signature stdlib_fn_signature(resolver::StdlibFnKind function);

// The signature of `module.method`, or nothing when the module has no such method.
std::optional<Signature> stdlib_method_signature(StdlibModuleTag module, std::string_view method);

}  // namespace zerlinth::types
