#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "support/u128.h"

// The construct metadata the token synthesizers read, each entry resolved to its value or
// its default, with the warnings the defaults call for.
namespace zerlinth::stdlib {

// The text of metadata entry `key`, or nothing when it is absent or not a text.
std::optional<std::string> metadata_text(const ir::IrModule& module, std::string_view key);
// The integer of metadata entry `key`, or nothing when it is absent or not an integer.
std::optional<u128> metadata_integer(const ir::IrModule& module, std::string_view key);

// `supply: N to deployer` makes N the initial value of `total_supply`, unless that field
// already has one; any other form of `supply` is ignored silently.
void apply_supply(ir::IrModule& module, ir::GlobalId total_supply);
// The `name` text, else the construct's own name, silently.
std::string token_name(const ir::IrModule& module);
// The `symbol` text; absent or not a text: warning E601 and the empty text. An empty result
// is warning E610.
std::string token_symbol(const ir::IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out);
// The `decimals` integer; absent or not an integer: warning E601 and 18. With
// `check_range`, a value above 30 is warning E609 and still used; above 255 it is error E614
// (the standard's `decimals` is a `uint8`).
u128 token_decimals(const ir::IrModule& module, bool check_range, std::vector<zerlinth::diag::Diagnostic>& out);

}  // namespace zerlinth::stdlib
