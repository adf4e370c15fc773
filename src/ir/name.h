#pragma once

#include <string>

#include "diag/diagnostic.h"

namespace zerlinth::ir {

// A source name with the span of its token: a function's name, an emitted event's name.
struct Name {
  std::string name;
  zerlinth::diag::Span span;
  friend bool operator==(const Name&, const Name&) = default;
};

}  // namespace zerlinth::ir
