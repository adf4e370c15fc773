#include "evm/codegen.h"

#include "evm/diag.h"
#include "evm/generator.h"
#include "evm/limits.h"
#include "evm/mocked_crypto.h"
#include "ir/diag.h"

namespace zerlinth::evm {
namespace {

// Reports what makes assembled code unusable: undefined labels (except `allowed`), pushes
// without an encoding and labels past the reach of a jump (once, with their number).
void report_assembly(const Assembled& code, std::string_view allowed, diag::Span at,
                     std::vector<zerlinth::diag::Diagnostic>& out) {
  for (const UnresolvedLabel& label : code.unresolved) {
    if (label.name != allowed) out.push_back(diag::unresolved_label(at, label.name));
  }
  if (code.invalid_pushes > 0) out.push_back(diag::constant_too_long(at, 33));
  // Every label after the first far one is far too: one report stands for them all.
  if (!code.far_labels.empty()) {
    out.push_back(diag::code_too_long_for_jumps(at, code.far_labels.front(), code.far_labels.size() - 1));
  }
}

}  // namespace

namespace {

// The standards whose surface synthesis gave this construct.
std::vector<std::pair<std::string, std::string>> implemented_standards(const ir::IrModule& module) {
  switch (module.kind) {
    case ConstructKind::Token:
      if (module.privacy_mode == Visibility::Confidential) return {{"ERC-8227", "0.1"}};
      return {{"ERC-20", "final"}};
    case ConstructKind::Nft: return {{"ERC-165", "final"}, {"ERC-721", "final"}};
    case ConstructKind::Registry: return {{"ERC-8231", "0.1"}};
    default: return {};
  }
}

// Code generation does not lay out structs, credentials, priority queues and shares yet: in a
// declared type (of a field, a record member, a parameter or a result, also inside a list, map
// or ciphertext) each is handled as the unknown word. A function taking or returning one is
// refused (E505), and a field holding one takes one slot. A choice is a word: it stays.
void erase_named_declared_types(ir::IrModule& module) {
  for (ir::IrField& field : module.fields) field.ty = types::erase_records(field.ty);
  for (ir::IrStruct& record : module.structs) {
    for (ir::IrStructField& member : record.fields) member.ty = types::erase_records(member.ty);
  }
  for (ir::IrFunction& function : module.functions) {
    for (ir::IrParam& param : function.params) param.ty = types::erase_records(param.ty);
    if (function.ret) function.ret = types::erase_records(*function.ret);
  }
}

}  // namespace

EvmArtifact codegen_evm(ir::IrModule module, const EvmConfig& config) {
  erase_named_declared_types(module);
  EvmArtifact artifact;
  const diag::Span at{module.source, 0, 0};
  Codegen codegen(module, config);

  Assembled runtime = assemble(codegen.emit_runtime());
  const auto runtime_length = static_cast<std::uint32_t>(runtime.bytes.size());
  report_assembly(runtime, "", at, codegen.diagnostics);

  Assembled constructor = assemble(codegen.emit_constructor(runtime_length));
  report_assembly(constructor, "__runtime_start__", at, codegen.diagnostics);
  // The runtime follows the constructor directly: its offset is the constructor's length.
  const auto constructor_length = static_cast<std::uint32_t>(constructor.bytes.size());
  for (const UnresolvedLabel& label : constructor.unresolved) {
    if (label.name != "__runtime_start__") continue;
    constructor.bytes[label.position] = static_cast<std::uint8_t>(constructor_length >> 8);
    constructor.bytes[label.position + 1] = static_cast<std::uint8_t>(constructor_length);
  }

  auto append = [&](std::vector<zerlinth::diag::Diagnostic> more) {
    codegen.diagnostics.insert(codegen.diagnostics.end(), more.begin(), more.end());
  };
  append(check_runtime_size(runtime_length, config.max_runtime_size, at));
  append(check_selector_collisions(codegen.selectors, at));
  for (const SlotCollision& collision : detect_slot_collisions(module)) {
    codegen.diagnostics.push_back(ir::diag::slot_annotation_conflict(collision.slot, collision.other, at));
  }

  artifact.bytecode = std::move(constructor.bytes);
  artifact.bytecode.insert(artifact.bytecode.end(), runtime.bytes.begin(), runtime.bytes.end());
  artifact.runtime = std::move(runtime.bytes);
  artifact.runtime_labels = std::move(runtime.labels);
  artifact.abi = emit_abi(module, config.include_tests);
  artifact.storage_layout = compute_layout(module);
  artifact.metadata.standards = implemented_standards(module);
  for (const MockedCryptoUsage& usage : detect_mocked_crypto_usage(module)) {
    artifact.metadata.mocked_crypto.emplace_back(usage.category);
  }
  artifact.metadata.metadata_flag = config.metadata_flag;
  artifact.diagnostics = std::move(codegen.diagnostics);
  artifact.selectors = std::move(codegen.selectors);
  return artifact;
}

}  // namespace zerlinth::evm
