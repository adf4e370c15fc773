/*
 * Names duration units through one switch, which the stream operator reuses so both spellings
 * agree; a number outside the enumerators gives "?".
 */
#include "support/duration.h"

namespace zerlinth {

std::string_view to_string(DurationUnit unit) {
  switch (unit) {
    case DurationUnit::Seconds: return "Seconds";
    case DurationUnit::Minutes: return "Minutes";
    case DurationUnit::Hours: return "Hours";
    case DurationUnit::Days: return "Days";
    case DurationUnit::Weeks: return "Weeks";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, DurationUnit unit) { return out << to_string(unit); }

}  // namespace zerlinth
