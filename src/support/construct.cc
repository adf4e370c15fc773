/*
 * Turns the two construct enums back into their source keywords, one switch per enum. The returned
 * views point at string literals, so they stay valid for the whole run and nothing is allocated.
 */
#include "support/construct.h"

namespace zerlinth {

std::string_view to_string(Visibility visibility) {
  switch (visibility) {
    case Visibility::Public: return "public";
    case Visibility::Private: return "private";
    case Visibility::Encrypted: return "encrypted";
    case Visibility::Sealed: return "sealed";
    case Visibility::Hybrid: return "hybrid";
    case Visibility::Confidential: return "confidential";
  }
  // Reached only by a number outside the enumerators, such as 6 cast to Visibility. With no
  // default case in the switch, a compiler can warn when a new enumerator lacks its keyword.
  return "?";
}

std::string_view to_string(ConstructKind kind) {
  switch (kind) {
    case ConstructKind::Module: return "module";
    case ConstructKind::Record: return "record";
    case ConstructKind::Token: return "token";
    case ConstructKind::Ballot: return "ballot";
    case ConstructKind::Counter: return "counter";
    case ConstructKind::Board: return "board";
    case ConstructKind::Market: return "market";
    case ConstructKind::Vault: return "vault";
    case ConstructKind::Registry: return "registry";
    case ConstructKind::Bridge: return "bridge";
    case ConstructKind::Ceremony: return "ceremony";
    case ConstructKind::Nft: return "nft";
    case ConstructKind::Test: return "test";
  }
  return "?";
}

}  // namespace zerlinth
