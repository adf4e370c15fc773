#pragma once

#include "types/domain.h"

namespace zerlinth::privacy {

// The domains are the type model's, so that the IR reads them without the analysis; the
// analysis names them as its own.
using types::domain_of;
using types::PrivacyDomain;

}  // namespace zerlinth::privacy
