// Raw bytes on the server's standard input: framing, JSON-RPC, lifecycle and handlers.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lsp/server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream output;
  (void)zerlinth::lsp::run_server(input, output);
  return 0;
}
