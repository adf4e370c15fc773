#pragma once

namespace zerlinth::stdlib {

// The switches of the standard-interface synthesis.
struct StdlibOptions {
  bool erc20 = false;             // ERC-20 for ordinary `token` constructs
  bool erc8227 = false;           // ERC-8227 for `confidential` token constructs
  bool erc721 = false;            // ERC-721 for `nft` constructs
  bool erc8231 = false;           // ERC-8231 for `registry` constructs
  bool amnesia_ceremony = false;  // the ceremony's entry points for `ceremony` constructs
  // A user declaration bearing a synthesized name shadows it with a warning, not an error.
  bool permissive = false;

  // What the server's deep check uses: every synthesizer on, permissive.
  static constexpr StdlibOptions deep_check() { return {true, true, true, true, true, true}; }
};

}  // namespace zerlinth::stdlib
