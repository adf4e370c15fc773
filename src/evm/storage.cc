/*
 * Assigns storage slots to a module's fields and describes the result for the layout report. One
 * counter walks the fields in declaration order, and the slot table, the layout and the collision
 * check each run their own copy of that walk, so they agree on every slot. Struct sizes come from
 * a recursive sum over members, with a nested struct laid out inline. Any change to sizing or to
 * the counter therefore moves fields in generated code and report alike.
 */
#include "evm/storage.h"

#include <algorithm>
#include <unordered_map>

#include "evm/abi.h"
#include "support/overloaded.h"

namespace zerlinth::evm {
namespace {

using types::Ty;

// Slot numbers are 32 bits wide. Sums are clamped to this limit after each addition, so they stay
// far below the 64-bit range however large the structs are.
constexpr std::uint64_t kSlotLimit = std::uint64_t{1} << 32;
// Types nest only as deep as the source wrote them; the bound keeps a damaged type finite.
constexpr std::uint32_t kNestingLimit = 32;
// The largest struct whose members the layout file lists.
constexpr std::uint64_t kDescribedSlots = 1024;

// The sizes of the structs met so far, by their position among `structs` (0: not yet known):
// a struct nested many times over is sized once, so the work stays linear in the declarations.
using SizeMemo = std::vector<std::uint64_t>;

std::uint64_t slots_at_depth(const std::vector<ir::IrStruct>& structs, const Ty& ty, std::uint32_t depth,
                             SizeMemo& memo) {
  // Past the nesting limit, or for a struct missing from `structs`, the type counts as one slot,
  // as a plain word does.
  const ir::IrStruct* record = is_record(ty) && depth < kNestingLimit ? record_of(structs, ty) : nullptr;
  if (record == nullptr) return 1;
  // `record_of` returns a pointer into `structs`, so the subtraction gives the struct's index,
  // which is also its place in the memo.
  const auto position = static_cast<std::size_t>(record - structs.data());
  if (memo[position] != 0) return memo[position];
  std::uint64_t total = 0;
  for (const ir::IrStructField& member : record->fields) {
    // A struct holding a word, a two-slot struct and a list takes 1 + 2 + 1 = 4 slots.
    total = std::min(kSlotLimit, total + slots_at_depth(structs, member.ty, depth + 1, memo));
  }
  // An empty struct still takes one slot. This keeps two fields from sharing a slot and leaves 0
  // free to mean "not yet known" in the memo.
  memo[position] = std::max<std::uint64_t>(total, 1);
  return memo[position];
}

std::uint64_t slots_at_depth(const std::vector<ir::IrStruct>& structs, const Ty& ty, std::uint32_t depth) {
  SizeMemo memo(structs.size(), 0);
  return slots_at_depth(structs, ty, depth, memo);
}

// Walks the fields in order and gives each its slot: an explicit slot as written, otherwise
// the counter, which a field advances by its number of slots.
class SlotCounter {
 public:
  explicit SlotCounter(const std::vector<ir::IrStruct>& structs) : structs_(structs) {}
  std::uint32_t place(const ir::IrField& field) {
    // An explicit slot does not move the counter. With fields a, b at explicit slot 1, and c, the
    // slots are 0, 1 and 1, a clash that `detect_slot_collisions` reports.
    if (field.slot) return *field.slot;
    const std::uint32_t slot = next_;
    // The addition is done in 64 bits and capped at 4294967295, so the narrowing cast cannot wrap
    // the counter back to low slots.
    next_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(next_ + storage_slots(structs_, field.ty), kSlotLimit - 1));
    return slot;
  }
  std::uint32_t next() const { return next_; }

 private:
  const std::vector<ir::IrStruct>& structs_;
  std::uint32_t next_ = 0;
};

std::array<std::uint8_t, 32> big_endian_word(std::uint32_t slot) {
  std::array<std::uint8_t, 32> word{};
  // Slot 258 is 0x0102, so byte 31 becomes 2, byte 30 becomes 1 and the rest stay zero.
  for (std::size_t i = 0; i < 4; ++i) word[31 - i] = static_cast<std::uint8_t>(slot >> (8 * i));
  return word;
}

// The layout type text of a field's type and the bytes its value occupies.
struct FieldLayout {
  std::string ty;
  std::uint32_t size = 32;
};
FieldLayout layout_of(const Ty& ty) {
  // These are starting values for `describe`: it replaces "unknown" for a struct it can find, and
  // rewrites list and map texts so that structs inside them are named. The size of a list or map
  // is that of its one slot, not of its contents.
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

bool is_record(const Ty& ty) { return ty.is<Ty::Struct>() || ty.is<Ty::Credential>(); }

const ir::IrStruct* record_of(const std::vector<ir::IrStruct>& structs, const Ty& ty) {
  if (!is_record(ty)) return nullptr;
  for (const ir::IrStruct& record : structs) {
    // The first match wins. The pointer refers into `structs` and lasts only as long as that
    // vector is unchanged.
    if (record.ty == ty) return &record;
  }
  return nullptr;
}

std::uint64_t storage_slots(const std::vector<ir::IrStruct>& structs, const Ty& ty) {
  return slots_at_depth(structs, ty, 0);
}

std::uint64_t member_slot(const std::vector<ir::IrStruct>& structs, const ir::IrStruct& record, std::size_t j) {
  std::uint64_t offset = 0;
  for (std::size_t k = 0; k < j && k < record.fields.size(); ++k) {
    // Members are sized at depth 1, the depth `slots_at_depth` gives them inside a top-level
    // struct, so offsets and total size agree. After a word and a three-slot struct, member 2
    // starts at 4.
    offset = std::min(kSlotLimit, offset + slots_at_depth(structs, record.fields[k].ty, 1));
  }
  return offset;
}

std::uint32_t slot_for_global(const std::vector<ir::IrField>& fields, ir::GlobalId id,
                              const std::vector<ir::IrStruct>& structs) {
  // The whole table is built for a single answer; code that asks for many ids should keep one
  // `SlotTable`.
  return SlotTable(fields, structs).slot_of(id);
}

SlotTable::SlotTable(const std::vector<ir::IrField>& fields, const std::vector<ir::IrStruct>& structs)
    : fields_(fields) {
  // With 3 fields the limit is 70: id 69 goes to the vector and id 70 to the map.
  const std::size_t dense_limit = 2 * fields.size() + 64;
  SlotCounter counter(structs);
  for (std::uint32_t i = 0; i < fields.size(); ++i) {
    const ir::IrField& field = fields[i];
    const std::uint32_t slot = counter.place(field);
    Entry* entry = nullptr;
    if (field.id.index < dense_limit) {
      // Resizing can move the entries, so the pointer is taken afterwards and used only within
      // this pass.
      if (field.id.index >= dense_.size()) dense_.resize(field.id.index + 1);
      entry = &dense_[field.id.index];
    } else {
      entry = &sparse_[field.id.index];
    }
    // The first field with an id gives its slot; the last is the one `field_of` finds.
    if (!entry->present) *entry = Entry{slot, i, true};
    // With a repeated id, `slot_of` keeps the first field's slot while `field_of` moves on to the
    // later field. The repeated field has still advanced the counter.
    entry->last_field = i;
  }
  next_ = counter.next();
}

const SlotTable::Entry* SlotTable::find(ir::GlobalId id) const {
  // Growing the vector leaves gaps for ids no field carries; `present` tells such a gap from a
  // real entry at slot 0.
  if (id.index < dense_.size()) return dense_[id.index].present ? &dense_[id.index] : nullptr;
  if (sparse_.empty()) return nullptr;
  auto found = sparse_.find(id.index);
  return found != sparse_.end() ? &found->second : nullptr;
}

std::uint32_t SlotTable::slot_of(ir::GlobalId id) const {
  const Entry* entry = find(id);
  // An unknown id gets the counter's final value, while `field_of` returns null for it, so only
  // the latter tells whether the id exists.
  return entry != nullptr ? entry->slot : next_;
}

const ir::IrField* SlotTable::field_of(ir::GlobalId id) const {
  const Entry* entry = find(id);
  return entry != nullptr ? &fields_[entry->last_field] : nullptr;
}

// The label of a type inside a list or map: as the layout type text has it, a struct as
// "struct Name".
std::string nested_label(const std::vector<ir::IrStruct>& structs, const Ty& ty, std::uint32_t depth) {
  // Beyond the limit the plain rendering ends the recursion.
  if (depth > kNestingLimit) return render_ty(ty);
  if (const ir::IrStruct* record = record_of(structs, ty)) return "struct " + record->name;
  if (const auto* list = ty.get_if<Ty::List>()) return "[" + nested_label(structs, list->element, depth + 1) + "]";
  if (const auto* map = ty.get_if<Ty::Map>()) {
    return "map<" + nested_label(structs, map->key, depth + 1) + ", " + nested_label(structs, map->value, depth + 1) + ">";
  }
  return render_ty(ty);
}

// The description of a value of type `ty`: its label, size and encoding, and what it holds.
StorageEntry describe(const std::vector<ir::IrStruct>& structs, const Ty& ty, std::uint32_t depth = 0) {
  FieldLayout text = layout_of(ty);
  StorageEntry entry;
  entry.ty = std::move(text.ty);
  entry.size = text.size;
  // A type nested too deeply keeps its basic text and size, with no inner description or members.
  if (depth > kNestingLimit) return entry;
  if (ty.is<Ty::Text>() || ty.is<Ty::Bytes>() || ty.is<Ty::PqKey>()) {
    entry.encoding = "bytes";
  } else if (const auto* map = ty.get_if<Ty::Map>()) {
    entry.encoding = "mapping";
    entry.key = layout_of(map->key).ty;
    entry.inner.push_back(describe(structs, map->value, depth + 1));
  } else if (const auto* list = ty.get_if<Ty::List>()) {
    entry.encoding = "dynamic_array";
    entry.inner.push_back(describe(structs, list->element, depth + 1));
  } else if (const ir::IrStruct* record = record_of(structs, ty)) {
    // A struct lists its members with their slots counted from its own first slot; one of more
    // than kDescribedSlots slots lists none, so nesting cannot multiply the file's size.
    const std::uint64_t slots = storage_slots(structs, ty);
    entry.ty = "struct " + record->name;
    // Three slots give 96 bytes; a struct at the 2^32 slot limit would need 2^37, so the size
    // stops at the largest 32-bit value.
    entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(32 * slots, 0xFFFFFFFF));
    entry.slots = slots;
    // The size test sits in the loop condition, so a struct of 1025 slots still reports its label,
    // size and slot count but lists no members.
    for (std::size_t j = 0; slots <= kDescribedSlots && j < record->fields.size(); ++j) {
      StorageEntry member = describe(structs, record->fields[j].ty, depth + 1);
      member.name = record->fields[j].name;
      // Members are listed only for structs of at most 1024 slots, so the cast to 32 bits loses
      // nothing.
      member.slot = big_endian_word(static_cast<std::uint32_t>(member_slot(structs, *record, j)));
      entry.members.push_back(std::move(member));
    }
  }
  // This runs last because the text from `layout_of` does not use the "struct Name" form: a list
  // of struct P becomes "[struct P]".
  if (ty.is<Ty::List>() || ty.is<Ty::Map>()) entry.ty = nested_label(structs, ty, depth);
  return entry;
}

StorageLayout compute_layout(const ir::IrModule& module) {
  StorageLayout layout;
  layout.reserve(module.fields.size());
  SlotCounter counter(module.structs);
  for (const ir::IrField& field : module.fields) {
    StorageEntry entry = describe(module.structs, field.ty);
    entry.name = field.name;
    // `place` advances the counter, so it must be called exactly once for each field, in
    // declaration order.
    entry.slot = big_endian_word(counter.place(field));
    layout.push_back(std::move(entry));
  }
  return layout;
}

std::vector<SlotCollision> detect_slot_collisions(const ir::IrModule& module) {
  std::vector<SlotCollision> collisions;
  std::unordered_map<std::uint32_t, std::string> holders;
  SlotCounter counter(module.structs);
  for (const ir::IrField& field : module.fields) {
    const std::uint32_t slot = counter.place(field);
    // This compares the explicit slot, not the placed one, so a field without an explicit slot
    // never matches a reserved one here.
    if (field.slot == kReentrancyLockSlot) {
      collisions.push_back({field.name, "<reserved: reentrancy-lock slot>", slot});
    } else if (field.slot == kDeployerSlot) {
      collisions.push_back({field.name, "<reserved: deployer-auth slot>", slot});
    }
    // The first field at a slot stays its holder, so a third field there is reported against the
    // first, not the second. A field at a reserved slot is recorded too, and a second one there
    // gives two collisions.
    auto [holder, inserted] = holders.try_emplace(slot, field.name);
    if (!inserted) collisions.push_back({field.name, holder->second, slot});
  }
  return collisions;
}

}  // namespace zerlinth::evm
