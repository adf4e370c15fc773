#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zerlinth {

// A 32-bit index into one list of a stage's product; the tag keeps the kinds of ids apart, so
// a value id never passes for a block id. Compared and hashed by the number.
template <class Tag>
struct Id {
  std::uint32_t index = 0;
  friend bool operator==(Id, Id) = default;
  friend auto operator<=>(Id, Id) = default;
};

}  // namespace zerlinth

template <class Tag>
struct std::hash<zerlinth::Id<Tag>> {
  std::size_t operator()(zerlinth::Id<Tag> id) const noexcept { return std::hash<std::uint32_t>{}(id.index); }
};
