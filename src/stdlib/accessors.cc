#include "stdlib/accessors.h"

#include <algorithm>

#include "stdlib/diag.h"
#include "stdlib/func_builder.h"
#include "stdlib/surface.h"

namespace zerlinth::stdlib {
namespace {

using types::Ty;

// Types a getter returns as one ABI word: encrypted values have no plaintext to give. A
// choice is its variant's number, a `uint8`.
bool plain_word(const Ty& ty) {
  return ty.is<Ty::Amount>() || ty.is<Ty::Time>() || ty.is<Ty::Duration>() || ty.is<Ty::Hash>() ||
         ty.is<Ty::Address>() || ty.is<Ty::Bool>() || ty.is<Ty::Choice>();
}

// Types a getter returns or takes as a key: the words, texts and byte strings (ABI `string`
// and `bytes`).
bool plain_value(const Ty& ty) {
  return plain_word(ty) || ty.is<Ty::Text>() || ty.is<Ty::Bytes>() || ty.is<Ty::PqKey>();
}

bool is_record(const Ty& ty) { return ty.is<Ty::Struct>() || ty.is<Ty::Credential>(); }

// Types a getter returns whole: the plain values, and structs of them (an ABI tuple), however
// nested. A struct holding a list, a map or an encrypted value gets no getter.
bool returnable(const ir::IrModule& module, const Ty& ty, std::uint32_t& budget) {
  if (plain_value(ty)) return true;
  // The walk visits at most `budget` structs: nesting could multiply them without end.
  if (!is_record(ty) || budget == 0) return false;
  --budget;
  for (const ir::IrStruct& record : module.structs) {
    if (record.ty != ty) continue;
    return !record.fields.empty() && std::all_of(record.fields.begin(), record.fields.end(), [&](const ir::IrStructField& m) {
      return returnable(module, m.ty, budget);
    });
  }
  return false;
}

}  // namespace

void mark_payable(ir::IrModule& module) {
  for (ir::IrFunction& function : module.functions) {
    if (function.kind != ir::FunctionKind::Action) continue;
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        if (instr.opcode.kind() == ir::Opcode::LoadMsgValue) function.payable = true;
      }
    }
  }
}

void add_public_getters(ir::IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out) {
  for (std::size_t i = 0; i < module.fields.size(); ++i) {
    const ir::IrField& field = module.fields[i];
    if (!field.is_public) continue;
    // A word, text or struct is returned whole; a map's entry is found by its key, a list's
    // element by its index (reverting past the end), like Solidity's getters.
    const auto* map = field.ty.get_if<Ty::Map>();
    const auto* list = field.ty.get_if<Ty::List>();
    auto fits = [&](const Ty& ty) {
      std::uint32_t budget = 1024;
      return returnable(module, ty, budget);
    };
    const bool scalar = fits(field.ty);
    const bool keyed = map != nullptr && plain_value(map->key) && fits(map->value);
    const bool indexed = list != nullptr && fits(list->element);
    if (!scalar && !keyed && !indexed) continue;
    auto taken = std::find_if(module.functions.begin(), module.functions.end(),
                              [&](const ir::IrFunction& function) { return function.name.name == field.name; });
    if (taken != module.functions.end()) {
      // Synthesized functions carry the construct's span; the program's own carry theirs.
      const bool synthesized = taken->name.span == module.span;
      const std::string signature = "`" + signature_of(*taken) + "`";
      out.push_back(diag::getter_name_taken(
          field.span, field.name, (synthesized ? "the synthesized " : "the program's own ") + signature));
      continue;
    }
    const ir::GlobalId id{static_cast<std::uint32_t>(i)};
    const std::string name = field.name;
    const Ty ty = field.ty;
    const Ty result = scalar ? ty : keyed ? map->value : list->element;
    FuncBuilder fb = start_function(module, name, ir::FunctionKind::View, result);
    // A struct read from storage is copied whole into memory, which the return encodes.
    auto whole = [&](ir::Value value) {
      return is_record(result) ? fb.emit_value(ir::Opcode::StorageCopy, {value}, result) : value;
    };
    if (scalar) {
      fb.emit_return(whole(fb.load(module, id)));
    } else if (keyed) {
      ir::Value key = fb.add_param("key", map->key);
      ir::Value entries = fb.load(module, id);
      fb.emit_return(whole(fb.emit_value(ir::Opcode::MapGet, {entries, key}, map->value)));
    } else {
      ir::Value index = fb.add_param("index", Ty::amount());
      ir::Value elements = fb.load(module, id);
      fb.emit_return(whole(fb.emit_value(ir::Opcode::ListGet, {elements, index}, list->element)));
    }
    module.functions.push_back(std::move(fb).finish());
  }
}

}  // namespace zerlinth::stdlib
