#include "stdlib/surface.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "privacy/domain.h"

namespace zerlinth::stdlib {

ir::GlobalId ensure_field(ir::IrModule& module, std::string_view name, types::Ty ty) {
  // By position, which is what a field's id means; the back stages index `fields` with it.
  for (std::size_t i = 0; i < module.fields.size(); ++i) {
    if (module.fields[i].name == name) return ir::GlobalId{static_cast<std::uint32_t>(i)};
  }
  ir::GlobalId id{static_cast<std::uint32_t>(module.fields.size())};
  privacy::PrivacyDomain domain = privacy::domain_of(ty);
  module.fields.push_back(ir::IrField{std::string(name), std::move(ty), id, module.span, domain, std::nullopt, std::nullopt});
  return id;
}

void add_event_if_absent(ir::IrModule& module, std::string name, std::vector<ir::IrEventArg> args) {
  auto same = [&](const ir::IrEvent& event) { return event.name == name; };
  if (std::any_of(module.events.begin(), module.events.end(), same)) return;
  module.events.push_back(ir::IrEvent{std::move(name), std::move(args), module.span});
}

void add_error_if_absent(ir::IrModule& module, std::string name) {
  auto same = [&](const ir::IrError& error) { return error.name == name; };
  if (std::any_of(module.errors.begin(), module.errors.end(), same)) return;
  module.errors.push_back(ir::IrError{std::move(name), {}, module.span});
}

}  // namespace zerlinth::stdlib
