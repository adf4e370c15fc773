/*
 * Checks a detector registry from two sides: the built-in set it starts with, and what changes
 * when more detectors are pushed. The tests build a registry from with_defaults(), in two cases
 * push a DeepDetector, then look at the ordered list, at lookup by code and at filtered().
 * Expected codes are compared as sequences, so order matters as much as membership. Adding or
 * removing a default detector touches the row table, the count of 24 and possibly the filter rows.
 */
#include "lint/registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerlinth::lint {
namespace {

// Keeps views, not copies, so the text behind each code() must outlive the returned vector. The
// order of the detectors is kept.
std::vector<std::string_view> codes_of(const std::vector<std::shared_ptr<const Detector>>& detectors) {
  std::vector<std::string_view> codes;
  for (const auto& detector : detectors) codes.push_back(detector->code());
  return codes;
}

TEST(DetectorRegistry, DefaultsInReportOrder) {
  struct Row {
    std::string_view code, name;
    LintSeverity severity;
    Category category;
  };
  using enum LintSeverity;
  const Row rows[] = {
      {"C001", "state_modification_after_transfer", Critical, Category::Reentrancy},
      {"C002", "transfer_in_loop", Critical, Category::Reentrancy},
      {"W003", "missing_non_reentrant", Warning, Category::Reentrancy},
      {"I004", "transfer_in_initializer", Info, Category::Reentrancy},
      {"C100", "no_access_guard", Critical, Category::AccessControl},
      {"C101", "block_condition_as_auth", Critical, Category::AccessControl},
      {"W102", "admin_no_timelock", Warning, Category::AccessControl},
      {"W103", "owner_zero_risk", Warning, Category::AccessControl},
      {"I104", "single_step_owner_transfer", Info, Category::AccessControl},
      {"C300", "transfer_to_zero_address", Critical, Category::ExternalCalls},
      {"C301", "unchecked_transfer_param", Critical, Category::ExternalCalls},
      {"W302", "transfer_in_loop_ext", Warning, Category::ExternalCalls},
      {"W303", "no_ensure_before_transfer", Warning, Category::ExternalCalls},
      {"I304", "transfer_with_no_logging", Info, Category::ExternalCalls},
      {"C1100", "unbounded_loop", Critical, Category::GasDos},
      {"W1101", "expensive_view", Warning, Category::GasDos},
      {"W1102", "store_in_loop", Warning, Category::GasDos},
      {"I1103", "high_instruction_count", Info, Category::GasDos},
      {"W1200", "timestamp_for_randomness", Warning, Category::Timestamp},
      {"W1201", "block_number_in_branch", Warning, Category::Timestamp},
      {"I1202", "timestamp_dependency", Info, Category::Timestamp},
      {"C700", "pq_verify_without_nonce", Critical, Category::PostQuantum},
      {"C801", "ceremony_phase_backward_transition", Critical, Category::Amnesia},
  };
  const DetectorRegistry registry = DetectorRegistry::with_defaults();
  // Stops the test on a wrong count, since the loop indexes detectors() by row and would read past
  // the end of a shorter list.
  ASSERT_EQ(registry.detectors().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Detector& detector = *registry.detectors()[i];
    SCOPED_TRACE(rows[i].code);
    EXPECT_EQ(detector.code(), rows[i].code);
    EXPECT_EQ(detector.name(), rows[i].name);
    EXPECT_EQ(detector.severity(), rows[i].severity);
    EXPECT_EQ(detector.category(), rows[i].category);
    EXPECT_FALSE(detector.requires_deep());
    EXPECT_FALSE(detector.description().empty());
    // Compares addresses, so find() has to return the listed object itself. As a later detector
    // wins a shared code, this also fails for the earlier of two defaults with the same code.
    EXPECT_EQ(registry.find(rows[i].code), &detector);
  }
  EXPECT_EQ(registry.find("C999"), nullptr);
}

// A detector that needs a deep analysis and reports nothing.
class DeepDetector final : public Detector {
 public:
  // Stores only the view: the argument must outlive the detector, as the string literals passed in
  // these tests do.
  explicit DeepDetector(std::string_view code) : code_(code) {}
  std::string_view code() const override { return code_; }
  std::string_view name() const override { return "deep_check"; }
  LintSeverity severity() const override { return LintSeverity::Critical; }
  std::string_view description() const override { return "Needs more than the IR."; }
  // None of the default rows uses this category, so a filter on it can match this detector alone.
  Category category() const override { return Category::Fhe; }
  bool requires_deep() const override { return true; }
  std::vector<Finding> analyze(const ir::IrModule&, std::string_view) const override { return {}; }

 private:
  std::string_view code_;
};

TEST(DetectorRegistry, LaterPushTakesOverTheCode) {
  DetectorRegistry registry = DetectorRegistry::with_defaults();
  auto replacement = std::make_shared<const DeepDetector>("C001");
  registry.push(replacement);
  registry.push(nullptr);
  // 23 defaults plus the replacement: the null push adds nothing, and the old C001 detector stays
  // in the list. Only lookup by code changes hands.
  EXPECT_EQ(registry.detectors().size(), 24u);
  EXPECT_EQ(registry.find("C001"), replacement.get());
  EXPECT_EQ(registry.detectors().front()->name(), "state_modification_after_transfer");
}

TEST(DetectorRegistry, Filtered) {
  DetectorRegistry registry = DetectorRegistry::with_defaults();
  registry.push(std::make_shared<const DeepDetector>("C900"));
  // Taken from a second registry without C900. That registry is a temporary gone after this
  // statement, so the kept views rely on codes that are not stored inside the detector objects.
  const std::vector<std::string_view> all_plain = codes_of(DetectorRegistry::with_defaults().detectors());

  struct Case {
    std::string_view name;
    bool include_deep;
    LintSeverity min_severity;
    std::optional<Category> category;
    std::string_view search;  // empty: no search text
    std::vector<std::string_view> codes;
  };
  const Case cases[] = {
      {"warnings and up", false, LintSeverity::Warning, std::nullopt, "",
       {"C001", "C002", "W003", "C100", "C101", "W102", "W103", "C300", "C301", "W302", "W303", "C1100", "W1101",
        "W1102", "W1200", "W1201", "C700", "C801"}},
      {"one category", false, LintSeverity::Info, Category::AccessControl, "", {"C100", "C101", "W102", "W103", "I104"}},
      {"deep detectors included", true, LintSeverity::Critical, Category::Fhe, "", {"C900"}},
      {"search in codes, any case", false, LintSeverity::Info, std::nullopt, "c10", {"C100", "C101"}},
      {"search in names", false, LintSeverity::Info, std::nullopt, "Loop", {"C002", "W302", "C1100", "W1102"}},
      {"search in category texts", false, LintSeverity::Info, std::nullopt, "GAS-DOS",
       {"C1100", "W1101", "W1102", "I1103"}},
      {"search matching nothing", false, LintSeverity::Info, std::nullopt, "solidity", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectorSelection selection;
    selection.include_deep = c.include_deep;
    selection.min_severity = c.min_severity;
    selection.category = c.category;
    // For an empty text the member keeps its default, so those rows run with no search set.
    if (!c.search.empty()) selection.search = std::string(c.search);
    EXPECT_EQ(codes_of(registry.filtered(selection)), c.codes);
  }
  // The selection `lint_source` uses: every detector that needs no deep analysis, in order.
  EXPECT_EQ(codes_of(registry.filtered(DetectorSelection{})), all_plain);
}

}  // namespace
}  // namespace zerlinth::lint
