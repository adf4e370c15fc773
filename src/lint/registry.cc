/*
 * Keeps the detectors in a list, whose order decides the order of their findings, beside an index
 * from code to list position. `push` is the one place that updates both, and since detectors are
 * only appended, stored positions stay valid. Selection reads the list and leaves the registry
 * unchanged.
 */
#include "lint/registry.h"

#include "lint/ascii.h"
#include "lint/detectors/access_control.h"
#include "lint/detectors/amnesia.h"
#include "lint/detectors/external_calls.h"
#include "lint/detectors/gas.h"
#include "lint/detectors/pq.h"
#include "lint/detectors/reentrancy.h"
#include "lint/detectors/timestamp.h"

namespace zerlinth::lint {
namespace {

// The category text is compared as it stands, without lower-casing. An empty search matches every
// detector.
bool matches_search(const Detector& detector, std::string_view search) {
  const std::string needle = ascii_lower(search);
  return ascii_lower(detector.code()).find(needle) != std::string::npos ||
         ascii_lower(detector.name()).find(needle) != std::string::npos ||
         to_string(detector.category()).find(needle) != std::string_view::npos;
}

// All criteria must hold. Severities compare by enum value, so a minimum of Warning (1) drops Info
// (0) and keeps Critical (2).
bool selected(const Detector& detector, const DetectorSelection& selection) {
  if (detector.requires_deep() && !selection.include_deep) return false;
  if (detector.severity() < selection.min_severity) return false;
  if (selection.category && detector.category() != *selection.category) return false;
  if (selection.search && !matches_search(detector, *selection.search)) return false;
  return true;
}

template <class D>
void add(DetectorRegistry& registry) {
  registry.push(std::make_shared<const D>());
}

}  // namespace

DetectorRegistry DetectorRegistry::with_defaults() {
  DetectorRegistry registry;
  add<C001StateAfterTransfer>(registry);
  add<C002TransferInLoop>(registry);
  add<W003MissingNonReentrant>(registry);
  add<I004TransferInInitializer>(registry);
  add<C100NoAccessGuard>(registry);
  add<C101BlockConditionAsAuth>(registry);
  add<W102AdminNoTimelock>(registry);
  add<W103OwnerZeroRisk>(registry);
  add<I104SingleStepOwnerTransfer>(registry);
  add<C300TransferToZeroAddress>(registry);
  add<C301UncheckedTransferParam>(registry);
  add<W302TransferInLoopExt>(registry);
  add<W303NoEnsureBeforeTransfer>(registry);
  add<I304TransferWithNoLogging>(registry);
  add<C1100UnboundedLoop>(registry);
  add<W1101ExpensiveView>(registry);
  add<W1102StoreInLoop>(registry);
  add<I1103HighInstructionCount>(registry);
  add<W1200TimestampForRandomness>(registry);
  add<W1201BlockNumberInBranch>(registry);
  add<I1202TimestampDependency>(registry);
  add<C700PqVerifyWithoutNonce>(registry);
  add<C801CeremonyPhaseBackwardTransition>(registry);
  return registry;
}

void DetectorRegistry::push(std::shared_ptr<const Detector> detector) {
  // Dropping null here lets `filtered` and `find` dereference entries without a check.
  if (!detector) return;
  // The size is taken before the append, so it is the new detector's own index: the third one
  // pushed maps to 2. The key is a view, so the text behind `code()` must last as long as the
  // registry.
  positions_.insert_or_assign(detector->code(), detectors_.size());
  detectors_.push_back(std::move(detector));
}

std::vector<std::shared_ptr<const Detector>> DetectorRegistry::filtered(const DetectorSelection& selection) const {
  std::vector<std::shared_ptr<const Detector>> chosen;
  for (const auto& detector : detectors_) {
    if (selected(*detector, selection)) chosen.push_back(detector);
  }
  return chosen;
}

// The returned pointer does not own the detector; it is valid only while the registry or another
// `shared_ptr` keeps it alive.
const Detector* DetectorRegistry::find(std::string_view code) const {
  auto it = positions_.find(code);
  return it == positions_.end() ? nullptr : detectors_[it->second].get();
}

}  // namespace zerlinth::lint
