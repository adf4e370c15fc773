#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lint/category.h"
#include "lint/detector.h"
#include "lint/finding.h"

namespace zerlinth::lint {

// Which detectors a run uses. The defaults select every detector that needs no deep analysis.
struct DetectorSelection {
  bool include_deep = false;
  LintSeverity min_severity = LintSeverity::Info;
  std::optional<Category> category;
  // Matched, ASCII lower-cased, against the lower-cased code, the lower-cased name and the
  // category's text form.
  std::optional<std::string> search;
};

// The detectors in registration order, with a map from code to position.
class DetectorRegistry {
 public:
  // The 23 built-in detectors, in the order their findings are reported.
  static DetectorRegistry with_defaults();

  // Appends `detector`; its code now maps to it, even when an earlier detector has the same
  // code (both stay registered).
  void push(std::shared_ptr<const Detector> detector);

  // The detectors `selection` admits, in registration order.
  std::vector<std::shared_ptr<const Detector>> filtered(const DetectorSelection& selection) const;

  // Every registered detector, in registration order.
  const std::vector<std::shared_ptr<const Detector>>& detectors() const { return detectors_; }
  // The detector `code` maps to, or null.
  const Detector* find(std::string_view code) const;

 private:
  std::vector<std::shared_ptr<const Detector>> detectors_;
  std::unordered_map<std::string_view, std::size_t> positions_;
};

}  // namespace zerlinth::lint
