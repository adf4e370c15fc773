/*
 * Finds errors and events of the module by name, and hands out the hashes the generated code
 * needs: selectors, event topics and a storage slot. Each hash is computed on first request and
 * then kept in a member of the generator, so repeated requests cost no further hashing.
 */
#include "evm/generator.h"
#include "evm/precompile.h"

namespace zerlinth::evm {

const ir::IrError* Codegen::error_named(std::string_view name) const {
  auto found = errors_by_name_.find(name);
  return found != errors_by_name_.end() ? &module_.errors[found->second] : nullptr;
}

const ir::IrEvent* Codegen::event_named(std::string_view name) const {
  auto found = events_by_name_.find(name);
  return found != events_by_name_.end() ? &module_.events[found->second] : nullptr;
}

const Selector& Codegen::error_selector(const ir::IrError& error) {
  // The pointer's distance from the start of `module_.errors` is the cache index, so `error` must
  // be an element of that vector; a copy would give a meaningless index.
  std::optional<Selector>& selector = error_selectors_[static_cast<std::size_t>(&error - module_.errors.data())];
  if (!selector) selector = selector_of(error_canonical_signature(error.name, error.fields, module_.structs));
  return *selector;
}

const Hash256& Codegen::event_topic(const ir::IrEvent& event) {
  // As with errors, `event` must be an element of `module_.events` itself.
  std::optional<Hash256>& topic = event_topics_[static_cast<std::size_t>(&event - module_.events.data())];
  if (!topic) topic = keccak256(event_canonical_signature(event.name, event.args, module_.structs));
  return *topic;
}

const Selector& Codegen::selector_for(const std::string& text) {
  auto found = selectors_by_text_.find(text);
  if (found == selectors_by_text_.end()) found = selectors_by_text_.emplace(text, selector_of(text)).first;
  return found->second;
}

const Selector& Codegen::precompile_selector_for(ir::Opcode::Kind kind) {
  std::optional<Selector>& selector = precompile_selectors_[kind];
  if (!selector) selector = precompile_selector(ir::Opcode(kind).stable_name());
  return *selector;
}

const Hash256& Codegen::initializer_slot() {
  if (!initializer_slot_) initializer_slot_ = keccak256("zerlinth.proxy.initializer." + module_.name);
  return *initializer_slot_;
}

}  // namespace zerlinth::evm
