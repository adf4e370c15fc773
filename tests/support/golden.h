#pragma once

#include <cstdlib>

namespace zerlinth::testing {

// True when golden files are to be rewritten rather than compared: the variable
// ZERLINTH_UPDATE_GOLDEN is set (to anything). Review the diff as a change of behaviour.
inline bool update_goldens() { return std::getenv("ZERLINTH_UPDATE_GOLDEN") != nullptr; }

}  // namespace zerlinth::testing
