#pragma once

// Includes the IR may make: its own headers, the type model, and system headers.
#include <vector>

#include "ir/instr.h"
#include "types/domain.h"
