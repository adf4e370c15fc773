#include "evm/storage.h"

#include <unordered_map>

#include "evm/abi.h"
#include "support/overloaded.h"

namespace zerlinth::evm {
namespace {

using types::Ty;

// Walks the fields in order and gives each its slot: an explicit slot as written, otherwise
// the counter, which a struct advances by four and every other type by one.
class SlotCounter {
 public:
  std::uint32_t place(const ir::IrField& field) {
    if (field.slot) return *field.slot;
    const std::uint32_t slot = next_;
    next_ += field.ty.is<Ty::Struct>() ? 4 : 1;
    return slot;
  }
  std::uint32_t next() const { return next_; }

 private:
  std::uint32_t next_ = 0;
};

std::array<std::uint8_t, 32> big_endian_word(std::uint32_t slot) {
  std::array<std::uint8_t, 32> word{};
  for (std::size_t i = 0; i < 4; ++i) word[31 - i] = static_cast<std::uint8_t>(slot >> (8 * i));
  return word;
}

// The layout type text of a field's type and the bytes its value occupies.
struct FieldLayout {
  std::string ty;
  std::uint32_t size = 32;
};
FieldLayout layout_of(const Ty& ty) {
  return std::visit(
      Overloaded{
          [](const Ty::Amount&) -> FieldLayout { return {"uint256", 32}; },
          [](const Ty::Time&) -> FieldLayout { return {"uint256", 32}; },
          [](const Ty::Duration&) -> FieldLayout { return {"uint256", 32}; },
          [](const Ty::Hash&) -> FieldLayout { return {"bytes32", 32}; },
          [](const Ty::Text&) -> FieldLayout { return {"string", 32}; },
          [](const Ty::Address&) -> FieldLayout { return {"address", 20}; },
          [](const Ty::Bool&) -> FieldLayout { return {"bool", 1}; },
          [](const Ty::Bytes&) -> FieldLayout { return {"bytes", 32}; },
          [](const Ty::PqKey&) -> FieldLayout { return {"pq_key", 32}; },
          [](const Ty::Choice&) -> FieldLayout { return {"choice", 1}; },
          [](const Ty::Ciphertext&) -> FieldLayout { return {"ciphertext<_>", 32}; },
          [](const Ty::List& list) -> FieldLayout {
            return {"[" + render_ty(list.element) + "]", 32};
          },
          [](const Ty::Map& map) -> FieldLayout {
            return {"map<" + render_ty(map.key) + ", " + render_ty(map.value) + ">", 32};
          },
          [](const Ty::Struct&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::Credential&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::PriorityQueue&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::Shares&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::Fn&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::StdlibModule&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::Namespace&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::Unit&) -> FieldLayout { return {"unknown", 32}; },
          [](const Ty::Unknown&) -> FieldLayout { return {"unknown", 32}; },
      },
      ty.node());
}

}  // namespace

std::uint32_t slot_for_global(const std::vector<ir::IrField>& fields, ir::GlobalId id) {
  return SlotTable(fields).slot_of(id);
}

SlotTable::SlotTable(const std::vector<ir::IrField>& fields) : fields_(fields) {
  const std::size_t dense_limit = 2 * fields.size() + 64;
  SlotCounter counter;
  for (std::uint32_t i = 0; i < fields.size(); ++i) {
    const ir::IrField& field = fields[i];
    const std::uint32_t slot = counter.place(field);
    Entry* entry = nullptr;
    if (field.id.index < dense_limit) {
      if (field.id.index >= dense_.size()) dense_.resize(field.id.index + 1);
      entry = &dense_[field.id.index];
    } else {
      entry = &sparse_[field.id.index];
    }
    // The first field with an id gives its slot; the last is the one `field_of` finds.
    if (!entry->present) *entry = Entry{slot, i, true};
    entry->last_field = i;
  }
  next_ = counter.next();
}

const SlotTable::Entry* SlotTable::find(ir::GlobalId id) const {
  if (id.index < dense_.size()) return dense_[id.index].present ? &dense_[id.index] : nullptr;
  if (sparse_.empty()) return nullptr;
  auto found = sparse_.find(id.index);
  return found != sparse_.end() ? &found->second : nullptr;
}

std::uint32_t SlotTable::slot_of(ir::GlobalId id) const {
  const Entry* entry = find(id);
  return entry != nullptr ? entry->slot : next_;
}

const ir::IrField* SlotTable::field_of(ir::GlobalId id) const {
  const Entry* entry = find(id);
  return entry != nullptr ? &fields_[entry->last_field] : nullptr;
}

// The description of a value of type `ty`: its label, size and encoding, and what it holds.
StorageEntry describe(const Ty& ty, std::uint32_t depth = 0) {
  FieldLayout text = layout_of(ty);
  StorageEntry entry;
  entry.ty = std::move(text.ty);
  entry.size = text.size;
  // Types nest only as deep as the source wrote them; the bound keeps a damaged type finite.
  if (depth > 32) return entry;
  if (ty.is<Ty::Text>() || ty.is<Ty::Bytes>() || ty.is<Ty::PqKey>()) {
    entry.encoding = "bytes";
  } else if (const auto* map = ty.get_if<Ty::Map>()) {
    entry.encoding = "mapping";
    entry.key = layout_of(map->key).ty;
    entry.inner.push_back(describe(map->value, depth + 1));
  } else if (const auto* list = ty.get_if<Ty::List>()) {
    entry.encoding = "dynamic_array";
    entry.inner.push_back(describe(list->element, depth + 1));
  }
  return entry;
}

StorageLayout compute_layout(const ir::IrModule& module) {
  StorageLayout layout;
  layout.reserve(module.fields.size());
  SlotCounter counter;
  for (const ir::IrField& field : module.fields) {
    StorageEntry entry = describe(field.ty);
    entry.name = field.name;
    entry.slot = big_endian_word(counter.place(field));
    layout.push_back(std::move(entry));
  }
  return layout;
}

std::vector<SlotCollision> detect_slot_collisions(const ir::IrModule& module) {
  std::vector<SlotCollision> collisions;
  std::unordered_map<std::uint32_t, std::string> holders;
  SlotCounter counter;
  for (const ir::IrField& field : module.fields) {
    const std::uint32_t slot = counter.place(field);
    if (field.slot == kReentrancyLockSlot) {
      collisions.push_back({field.name, "<reserved: reentrancy-lock slot>", slot});
    } else if (field.slot == kDeployerSlot) {
      collisions.push_back({field.name, "<reserved: deployer-auth slot>", slot});
    }
    auto [holder, inserted] = holders.try_emplace(slot, field.name);
    if (!inserted) collisions.push_back({field.name, holder->second, slot});
  }
  return collisions;
}

}  // namespace zerlinth::evm
