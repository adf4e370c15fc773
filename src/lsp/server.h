#pragma once

#include <istream>
#include <ostream>

namespace zerlinth::lsp {

// Serves the language server protocol on `input`/`output` until the input ends or the
// client sends `exit`; returns the process exit status.
int run_server(std::istream& input, std::ostream& output);

}  // namespace zerlinth::lsp
