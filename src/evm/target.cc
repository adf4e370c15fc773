/*
 * Maps targets to names and back by scanning one shared table, so both directions agree; a name
 * must match exactly, including case.
 */
#include "evm/target.h"

namespace zerlinth::evm {
namespace {

struct TargetName {
  Target target;
  std::string_view name;
};
constexpr TargetName kTargetNames[] = {
    {Target::Mockchain, "mockchain"},
    {Target::Sepolia, "sepolia"},
    {Target::OmbrelTestnet, "ombrel_testnet"},
};

}  // namespace

std::string_view target_name(Target target) {
  for (const TargetName& entry : kTargetNames) {
    if (entry.target == target) return entry.name;
  }
  // Reached only for a value without a row in the table.
  return "mockchain";
}

std::optional<Target> parse_target(std::string_view name) {
  for (const TargetName& entry : kTargetNames) {
    if (entry.name == name) return entry.target;
  }
  return std::nullopt;
}

}  // namespace zerlinth::evm
