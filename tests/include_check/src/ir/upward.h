#pragma once

// Two includes the IR may not make: the privacy analysis (a stage it does not link) and the
// lowering (a later stage).
#include "lower/builder.h"
#include "privacy/analyzer.h"
