/*
 * Turns a contract's runtime size and its table of selectors by function name into lists of
 * diagnostics, empty when there is nothing to report.
 */
#include "evm/limits.h"

#include "evm/diag.h"

namespace zerlinth::evm {

std::vector<diag::Diagnostic> check_runtime_size(std::uint32_t size, std::uint32_t limit, diag::Span at) {
  std::vector<diag::Diagnostic> out;
  if (size > limit) out.push_back(diag::runtime_over_limit(at, size, limit));
  // Not an else: with a limit of 24576, a size of 25000 yields both diagnostics, the limit's
  // first.
  if (size > kRuntimeWarningSize) out.push_back(diag::runtime_near_limit(at, size));
  return out;
}

std::vector<diag::Diagnostic> check_selector_collisions(const std::map<std::string, Selector>& selectors,
                                                        diag::Span at) {
  std::vector<diag::Diagnostic> out;
  std::map<Selector, std::string> first_with;
  for (const auto& [name, selector] : selectors) {
    // A taken selector keeps its first name, so a third name sharing it is reported against the
    // first, not the second.
    auto [found, fresh] = first_with.emplace(selector, name);
    if (!fresh) out.push_back(diag::selector_collision(at, found->second, name));
  }
  return out;
}

}  // namespace zerlinth::evm
