#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace zerlinth {

// The unit of a duration literal (`30 days`), in this order.
enum class DurationUnit : std::uint8_t { Seconds, Minutes, Hours, Days, Weeks };

// "Seconds", "Minutes", "Hours", "Days", "Weeks".
std::string_view to_string(DurationUnit unit);
std::ostream& operator<<(std::ostream& out, DurationUnit unit);

// The length of one unit in seconds: 1, 60, 3600, 86400 or 604800.
constexpr std::uint64_t seconds_per_unit(DurationUnit unit) {
  switch (unit) {
    case DurationUnit::Seconds: return 1;
    case DurationUnit::Minutes: return 60;
    case DurationUnit::Hours: return 3600;
    case DurationUnit::Days: return 86400;
    case DurationUnit::Weeks: return 604800;
  }
  return 1;
}

}  // namespace zerlinth
