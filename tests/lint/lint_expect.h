#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lint/finding.h"
#include "support/annotated.h"

namespace zerlinth::lint::testing {

// One finding a test expects: its code, message and the index of an `[[...]]` range of the
// annotated source (ranges are numbered in the order they close, so inner ranges come first).
struct Expected {
  std::string_view code;
  std::string message;
  std::size_t range = 0;
};

// "C001 12..20 message": one line per finding, so a failing comparison shows the difference.
inline std::string render(std::string_view code, diag::Span span, std::string_view message) {
  return std::string(code) + " " + std::to_string(span.start) + ".." + std::to_string(span.end) + " " +
         std::string(message);
}

inline std::vector<std::string> render(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) lines.push_back(render(finding.code, finding.span, finding.message));
  return lines;
}

inline std::vector<std::string> render(const zerlinth::testing::Annotated& source,
                                       const std::vector<Expected>& expected) {
  std::vector<std::string> lines;
  for (const Expected& e : expected) lines.push_back(render(e.code, source.range(e.range), e.message));
  return lines;
}

// The severity a code's first letter states: C critical, W warning, I info, L (source scan) warning.
inline LintSeverity severity_of_code(std::string_view code) {
  if (code.starts_with("C")) return LintSeverity::Critical;
  if (code.starts_with("I")) return LintSeverity::Info;
  return LintSeverity::Warning;
}

// Every finding carries the severity its code states and a help text.
inline void expect_severities_and_help(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    SCOPED_TRACE(finding.code);
    EXPECT_EQ(finding.severity, severity_of_code(finding.code));
    ASSERT_TRUE(finding.help.has_value());
    EXPECT_FALSE(finding.help->empty());
  }
}

}  // namespace zerlinth::lint::testing
