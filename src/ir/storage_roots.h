#pragma once

#include "ir/function.h"

namespace zerlinth::ir {

// Records in every map and list operation of `function` the storage field its container lives
// in: the field of the `SLoad` it comes from, followed through map and list writes, coercions
// and block parameters. A container whose paths lead to two fields, or to a value that is not
// from storage, gets none. Run when the function is built, before any pass changes it.
void record_storage_roots(IrFunction& function);

}  // namespace zerlinth::ir
