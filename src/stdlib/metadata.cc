/*
 * Turns optional metadata entries into the values a token needs, filling gaps with defaults. The
 * typed readers treat a missing entry and one of the wrong kind alike, so the token functions on
 * top of them have a single fallback path. Problems are appended to `out` and a usable value is
 * still returned, which lets synthesis carry on.
 */
#include "stdlib/metadata.h"

#include "stdlib/diag.h"

namespace zerlinth::stdlib {
namespace {

// The pointer refers into the module's own map and is null when the key is absent, so it must not
// outlive that entry.
const ir::IrMetadataValue* entry(const ir::IrModule& module, std::string_view key) {
  auto found = module.metadata.find(std::string(key));
  return found == module.metadata.end() ? nullptr : &found->second;
}

}  // namespace

std::optional<std::string> metadata_text(const ir::IrModule& module, std::string_view key) {
  const ir::IrMetadataValue* value = entry(module, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* text = value->get_if<ir::IrMetadataValue::Text>()) return text->value;
  return std::nullopt;
}

std::optional<u128> metadata_integer(const ir::IrModule& module, std::string_view key) {
  const ir::IrMetadataValue* value = entry(module, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* integer = value->get_if<ir::IrMetadataValue::Integer>()) return integer->value;
  return std::nullopt;
}

// `total_supply` must already be a field of the module, so this has to follow `ensure_field`. With
// `supply: 1000 to deployer` a field without an initial value gets 1000, while one declared with 5
// keeps 5.
void apply_supply(ir::IrModule& module, ir::GlobalId total_supply) {
  const ir::IrMetadataValue* value = entry(module, "supply");
  if (value == nullptr) return;
  const auto* allocation = value->get_if<ir::IrMetadataValue::Allocation>();
  if (allocation == nullptr || !allocation->recipient.is_builtin("deployer")) return;
  ir::IrField& field = module.fields[total_supply.index];
  if (!field.init) field.init = ir::IrConstant::integer(allocation->amount);
}

// Only a missing or non-text entry falls back to the module's name. An empty text is returned as
// it is.
std::string token_name(const ir::IrModule& module) { return metadata_text(module, "name").value_or(module.name); }

std::string token_symbol(const ir::IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out) {
  std::optional<std::string> symbol = metadata_text(module, "symbol");
  if (!symbol) out.push_back(diag::missing_metadata(module.span, "symbol"));
  std::string resolved = symbol.value_or("");
  // A missing symbol also arrives here as empty text, so it yields two diagnostics, while a symbol
  // written as empty yields just this one.
  if (resolved.empty()) out.push_back(diag::empty_symbol(module.span));
  return resolved;
}

u128 token_decimals(const ir::IrModule& module, bool check_range, std::vector<zerlinth::diag::Diagnostic>& out) {
  std::optional<u128> decimals = metadata_integer(module, "decimals");
  if (!decimals) {
    out.push_back(diag::missing_metadata(module.span, "decimals"));
    return 18;
  }
  // This limit applies whatever `check_range` says. A value of 300 is reported and still returned,
  // 255 passes, and with `check_range` on, 31 is reported as unusual while 30 is not.
  if (*decimals > 255) {
    out.push_back(diag::decimals_too_large(module.span, *decimals));
    return *decimals;
  }
  if (check_range && *decimals > 30) out.push_back(diag::unusual_decimals(module.span, *decimals));
  return *decimals;
}

}  // namespace zerlinth::stdlib
