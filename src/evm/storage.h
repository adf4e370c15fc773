#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/module.h"

namespace zerlinth::evm {

// Explicit slots that no field may take: the reentrancy lock and the deployer's address.
inline constexpr std::uint32_t kReentrancyLockSlot = 4294967295u;
inline constexpr std::uint32_t kDeployerSlot = 4294967294u;

// One line of the storage layout report, in field order.
struct StorageEntry {
  std::string name;
  std::string ty;                     // the layout type text ("uint256", "map<address, bool>", ...)
  std::array<std::uint8_t, 32> slot;  // big-endian
  std::uint32_t size = 32;            // bytes the value occupies
  std::uint32_t offset = 0;           // always 0: nothing is packed
  // How the value is kept: "inplace" (a word), "bytes" (the Solidity `string` layout),
  // "mapping" (entries at keccak(key ‖ slot); `key` is the key's label, `inner` the value's
  // description) or "dynamic_array" (`inner` the element's description). A description has
  // no name and no slot.
  std::string encoding = "inplace";
  std::string key;
  std::vector<StorageEntry> inner;
  // A struct: its number of slots and its members, each named, its slot counted from the
  // struct's first slot.
  std::uint64_t slots = 0;
  std::vector<StorageEntry> members;
};
using StorageLayout = std::vector<StorageEntry>;

// The record of a struct or credential type among `structs`, or null.
const ir::IrStruct* record_of(const std::vector<ir::IrStruct>& structs, const types::Ty& ty);
// Whether values of `ty` are structs or credentials.
bool is_record(const types::Ty& ty);
// The number of slots a value of `ty` takes in storage: one for a word, a text, a list or a
// map; the sum of its members' for a struct (a nested struct inline). Never 0; a struct that
// would take more than 2^32 slots counts as 2^32.
std::uint64_t storage_slots(const std::vector<ir::IrStruct>& structs, const types::Ty& ty);
// The first slot of member `j` of `record`, counted from the struct's first slot.
std::uint64_t member_slot(const std::vector<ir::IrStruct>& structs, const ir::IrStruct& record, std::size_t j);

// The slot of the field `id`; for an id no field carries, the first slot after the fields.
// A struct field takes its struct's number of slots (one when `structs` does not know it).
std::uint32_t slot_for_global(const std::vector<ir::IrField>& fields, ir::GlobalId id,
                              const std::vector<ir::IrStruct>& structs = {});

// The slots of a module's fields, laid out once: `slot_of(id)` is `slot_for_global(fields, id)`
// in constant time. `field_of(id)` is the last field carrying `id`, or null. The fields must
// outlive the table.
class SlotTable {
 public:
  explicit SlotTable(const std::vector<ir::IrField>& fields, const std::vector<ir::IrStruct>& structs = {});
  std::uint32_t slot_of(ir::GlobalId id) const;
  const ir::IrField* field_of(ir::GlobalId id) const;

 private:
  struct Entry {
    std::uint32_t slot = 0;
    std::uint32_t last_field = 0;
    bool present = false;
  };
  const Entry* find(ir::GlobalId id) const;

  const std::vector<ir::IrField>& fields_;
  // Indexed by the id; ids far past the number of fields (never given by the lowering) go to
  // `sparse_`, so a stray id cannot make the table huge.
  std::vector<Entry> dense_;
  std::unordered_map<std::uint32_t, Entry> sparse_;
  std::uint32_t next_ = 0;
};

// Every field with its slot, layout type text and size.
StorageLayout compute_layout(const ir::IrModule& module);

// A field whose slot is already taken: by `other` (a field name, or a reserved slot's label).
struct SlotCollision {
  std::string field;
  std::string other;
  std::uint32_t slot = 0;
};
std::vector<SlotCollision> detect_slot_collisions(const ir::IrModule& module);

}  // namespace zerlinth::evm
