#include <iostream>

#include "lsp/server.h"

int main() {
  // Protocol frames are the only output; nothing else goes to stdout or stderr.
  std::ios::sync_with_stdio(false);
  return zerlinth::lsp::run_server(std::cin, std::cout);
}
