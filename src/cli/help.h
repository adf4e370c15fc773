#pragma once

#include <string_view>

#include "cli/options.h"

namespace zerlinth::cli {

// The overview printed by `zerlinthc --help`.
std::string_view general_help();
// The help of one command, printed by `zerlinthc COMMAND --help` and `zerlinthc help COMMAND`.
std::string_view command_help(Command command);

}  // namespace zerlinth::cli
