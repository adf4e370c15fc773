#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "lint/category.h"
#include "lint/finding.h"

namespace zerlinth::lint {

// One IR check of the lint. Detectors hold no state: one shared, immutable object per
// detector serves every run, from any thread.
class Detector {
 public:
  virtual ~Detector() = default;

  // "C001": the code every finding of this detector carries (static text).
  virtual std::string_view code() const = 0;
  // "state_modification_after_transfer" (static text).
  virtual std::string_view name() const = 0;
  virtual LintSeverity severity() const = 0;
  // One sentence describing the problem (static text).
  virtual std::string_view description() const = 0;
  virtual Category category() const = 0;
  // Whether the detector needs more than the plain IR; a run that leaves deep detectors out
  // skips it.
  virtual bool requires_deep() const = 0;
  // The findings over `module`, in the order the detector meets them; empty when none.
  virtual std::vector<Finding> analyze(const ir::IrModule& module, std::string_view text) const = 0;
};

// The fixed facts of a detector; every text points at static storage.
struct DetectorInfo {
  std::string_view code;
  std::string_view name;
  LintSeverity severity = LintSeverity::Warning;
  Category category = Category::Reentrancy;
  std::string_view description;
  std::string_view help;
};

// A detector described by a `DetectorInfo`: the subclass supplies only `analyze`, and builds
// its findings with `report`, which carries the code, severity and help.
class TabledDetector : public Detector {
 public:
  explicit constexpr TabledDetector(const DetectorInfo& info) : info_(info) {}

  std::string_view code() const final { return info_.code; }
  std::string_view name() const final { return info_.name; }
  LintSeverity severity() const final { return info_.severity; }
  std::string_view description() const final { return info_.description; }
  Category category() const final { return info_.category; }
  bool requires_deep() const final { return false; }

 protected:
  // A finding of this detector with `message` at `span`.
  Finding report(std::string message, diag::Span span) const {
    return Finding{info_.code, std::move(message), info_.help, span, info_.severity};
  }

 private:
  DetectorInfo info_;
};

}  // namespace zerlinth::lint
