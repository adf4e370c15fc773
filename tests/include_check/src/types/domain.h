#pragma once

// The type model may not include the type checker, a library of its own directory it does not link.
#include "types/checker.h"
#include "types/ty.h"
