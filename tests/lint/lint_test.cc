/*
 * Checks how the lint entry points put a report together from the source scan, which reads the
 * text, and the detectors, which need a module that compiled. `@allow` markers are then applied to
 * both kinds of finding. Tests about suppression and order reduce a report to its codes with
 * `codes_of`, which keeps order and duplicates. The tests of `lint_lowered` and `check_and_lint`
 * compare complete findings with those of `lint_source`, so the entry points cannot drift apart.
 */
#include "driver/lint_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "lint/category.h"
#include "lint/lint.h"

namespace zerlinth::lint {
namespace {

// Callers pass a temporary vector and compare the result within the same expression. Keep it that
// way: the returned views are not guaranteed to outlive the findings.
std::vector<std::string_view> codes_of(const std::vector<Finding>& findings) {
  std::vector<std::string_view> codes;
  for (const Finding& finding : findings) codes.push_back(finding.code);
  return codes;
}

// These texts are not modules, so only the source scan contributes. A marker works for the whole
// text, before or after the finding, with spaces around the code ignored but case respected. Of a
// list such as `L003, L006` only the first entry counts, so L006 stays; a second code needs its
// own marker.
TEST(LintSource, SourceScanFindingsAreSuppressedByMarkers) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string_view> codes;
  };
  const Case cases[] = {
      {"no marker", "function f\nx: string", {"L003", "L006"}},
      {"marker far from the finding", "-- @allow(L006)\nfunction f\n\n\nx: string", {"L003"}},
      {"first entry only", "-- @allow(L003, L006)\nfunction f\nx: string", {"L006"}},
      {"two markers", "-- @allow(L003) @allow( L006 )\nfunction f\nx: string", {}},
      {"lower case suppresses nothing", "-- @allow(l003)\nfunction f", {"L003"}},
      {"all findings of a code", "function a function b -- @allow(L003)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codes_of(lint_source(c.text, diag::SourceId{0})), c.codes);
  }
}

// Two actions that write state with no access guard, so C100 reports twice, and an admin
// action without a timelock (W102).
constexpr std::string_view kUnguarded = R"(module M {
  field admin: address
  field total: amount
  action a() when total > 0 { total = 1 }
  action b() when total > 1 { total = 2 }
  action c() only admin { admin = caller }
})";

// The same marker rules, now for findings that come from the IR. I104 is in no marker, so it stays
// in every row and shows that the program still compiled and that a marker removes only its own
// code.
TEST(LintSource, AllowMarkersSilenceDetectorFindings) {
  struct Case {
    std::string_view name, marker;
    std::vector<std::string_view> codes;
  };
  const Case cases[] = {
      {"no marker", "", {"C100", "C100", "W102", "I104"}},
      {"every finding of the code", "-- @allow(C100)", {"W102", "I104"}},
      {"spaces inside the parentheses", "-- @allow( C100 )", {"W102", "I104"}},
      {"lower case suppresses nothing", "-- @allow(c100)", {"C100", "C100", "W102", "I104"}},
      {"first entry only", "-- @allow(C100, W102)", {"W102", "I104"}},
      {"two markers", "-- @allow(C100) @allow(W102)", {"I104"}},
      {"empty marker", "-- @allow() @allow(  )", {"C100", "C100", "W102", "I104"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The line break ends the marker's comment; without it `module M {` would become part of the
    // comment and the program would not compile.
    const std::string text = std::string(c.marker) + "\n" + std::string(kUnguarded);
    EXPECT_EQ(codes_of(lint_source(text, diag::SourceId{0})), c.codes);
  }
}

// Help that can be followed: the form each help text names compiles, and the program written
// as the help says no longer gets the finding.
TEST(LintSource, FollowingTheHelpSilencesTheFinding) {
  // Returns a copy of the first finding with the code, because the vector it comes from is gone
  // after the loop, or `nullopt` if there is none.
  auto finding = [](std::string_view text, std::string_view code) -> std::optional<Finding> {
    for (const Finding& f : lint_source(text, diag::SourceId{0})) {
      if (f.code == code) return f;
    }
    return std::nullopt;
  };
  // Needed next to each check that a finding is gone: a program that fails to compile loses all
  // detector findings, which would look as if the advice had worked.
  auto compiles = [](std::string_view text) {
    return !diag::has_error(driver::check_deep(text, diag::SourceId{0}));
  };

  const std::string unguarded = "module M {\n  field total: amount\n  action a() {\n    total = 1\n  }\n}";
  std::optional<Finding> c100 = finding(unguarded, "C100");
  ASSERT_TRUE(c100);
  const std::string c100_help(c100->help.value_or(""));
  // Each guard must be quoted in the help and must work when pasted into the action. The guarded
  // program declares `owner` because `only owner` refers to it.
  for (std::string_view guard : {"only owner", "only deployer"}) {
    SCOPED_TRACE(guard);
    EXPECT_NE(c100_help.find("`" + std::string(guard) + "`"), std::string::npos) << c100_help;
    const std::string guarded = "module M {\n  field owner: address\n  field total: amount\n  action a() " +
                                std::string(guard) + " {\n    total = 1\n  }\n}";
    EXPECT_TRUE(compiles(guarded));
    EXPECT_FALSE(finding(guarded, "C100"));
  }
  // Looked up in the help and then used unchanged as the first line, so the advertised marker is
  // tested together with the free text after it.
  const std::string_view comment = "-- @allow(C100) reason";
  EXPECT_NE(c100_help.find(comment), std::string::npos) << c100_help;
  const std::string allowed = std::string(comment) + "\n" + unguarded;
  EXPECT_TRUE(compiles(allowed));
  EXPECT_FALSE(finding(allowed, "C100"));

  const std::string paying = "module M {\n  action pay(recipient: address) {\n    transfer 1 to recipient\n  }\n}";
  std::optional<Finding> w303 = finding(paying, "W303");
  ASSERT_TRUE(w303);
  const std::string w303_help(w303->help.value_or(""));
  EXPECT_NE(w303_help.find("`when`"), std::string::npos) << w303_help;
  // One condition answers two findings: it is the assertion W303 asks for and, as it tests the
  // recipient, it also removes C301.
  const std::string checked =
      "module M {\n  action pay(recipient: address) when recipient != zero_address {\n    transfer 1 to recipient\n  }\n}";
  EXPECT_TRUE(compiles(checked));
  EXPECT_FALSE(finding(checked, "W303"));
  EXPECT_FALSE(finding(checked, "C301"));
}

TEST(LintSource, SourceScanFirstThenDetectorsInRegistryOrder) {
  // The function with the loop comes first, yet every C001 precedes every C002; the source
  // scan's finding at the end of the text precedes both.
  constexpr std::string_view text = R"(module M {
  field payees: [address]
  field total: amount
  @non_reentrant
  @batch_up_to(4)
  action pay_all() only caller when total > 0 {
    for each p in payees {
      transfer 1 to p
    }
  }
  @non_reentrant
  action pay() only caller when total > 0 {
    transfer 1 to caller
    total = 0
  }
}
-- not a function)";
  // L003 comes from the last line of the text, C001 from `pay`, C002 and W302 from `pay_all`, and
  // I304 once from each action because neither emits an event.
  EXPECT_EQ(codes_of(lint_source(text, diag::SourceId{0})),
            (std::vector<std::string_view>{"L003", "C001", "C002", "W302", "I304", "I304"}));
}

TEST(LintSource, ProgramsThatDoNotCompileGetOnlyTheSourceScan) {
  // Without the type error the action would give C300, W003, W303 and I304.
  constexpr std::string_view text = R"(module M {
  action z() {
    transfer 1 to zero_address
    let t = block.timestamp + 1
  }
}
-- a string)";
  EXPECT_EQ(codes_of(lint_source(text, diag::SourceId{0})), (std::vector<std::string_view>{"L006"}));
}

TEST(LintSource, FindingsCarryTheSourceId) {
  // Linted with id 7 below, since a span built with a fixed id of 0 would go unnoticed if the test
  // used 0 too.
  constexpr std::string_view text = "module M {\n  action z() only caller { transfer 1 to zero_address }\n}";
  const std::vector<Finding> findings = lint_source(text, diag::SourceId{7});
  ASSERT_FALSE(findings.empty());
  for (const Finding& finding : findings) EXPECT_EQ(finding.span.source, diag::SourceId{7});
}

// The first text brings a marker and the second a source scan finding, so `lint_lowered` has to
// use the text as well as the module to match.
TEST(LintLowered, MatchesLintSourceOnTheModuleTheCompileLowered) {
  const std::string texts[] = {"-- @allow(W102)\n" + std::string(kUnguarded),
                               "module M {\n  action z() only caller { transfer 1 to zero_address }\n}\n-- a string"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto lowered = driver::compile_to_ir(text, diag::SourceId{0});
    ASSERT_TRUE(std::holds_alternative<ir::IrModule>(lowered));
    const std::vector<Finding> from_text = lint_source(text, diag::SourceId{0});
    // Two empty reports would compare equal and prove nothing.
    EXPECT_FALSE(from_text.empty());
    EXPECT_EQ(lint_lowered(text, &std::get<ir::IrModule>(lowered)), from_text);
    // Without a module only the source scan runs, still suppressed by the markers.
    for (const Finding& finding : lint_lowered(text, nullptr)) EXPECT_EQ(finding.code[0], 'L');
  }
  EXPECT_EQ(codes_of(lint_lowered("-- @allow(L003)\nfunction f\nx: string", nullptr)),
            std::vector<std::string_view>{"L006"});
}

// The broken text ends in a comment that the source scan would report as L006, yet its findings
// must be empty: unlike `lint_source`, `check_and_lint` drops the source scan too when there is an
// error.
TEST(CheckAndLint, DiagnosticsOfTheDeepCheckAndFindingsOnlyWithoutErrors) {
  const std::string clean = "-- @allow(W102)\n" + std::string(kUnguarded);
  const std::string broken = "module M {\n  action z() { let t = missing }\n}\n-- a string";
  for (const std::string& text : {clean, broken}) {
    SCOPED_TRACE(text);
    const CheckReport report = check_and_lint(text, diag::SourceId{0});
    const auto diagnostics = driver::check_deep(text, diag::SourceId{0});
    EXPECT_EQ(report.diagnostics, diagnostics);
    if (diag::has_error(diagnostics)) {
      EXPECT_TRUE(report.findings.empty());
    } else {
      EXPECT_FALSE(report.findings.empty());
      EXPECT_EQ(report.findings, lint_source(text, diag::SourceId{0}));
    }
  }
}

TEST(Category, TextForms) {
  EXPECT_EQ(to_string(Category::Reentrancy), "reentrancy");
  EXPECT_EQ(to_string(Category::AccessControl), "access-control");
  EXPECT_EQ(to_string(Category::PostQuantum), "post-quantum");
  EXPECT_EQ(to_string(Category::ZkDisclosure), "zk-disclosure");
  EXPECT_EQ(to_string(Category::GasDos), "gas-dos");
  EXPECT_EQ(to_string(Category::Timestamp), "timestamp");
}

}  // namespace
}  // namespace zerlinth::lint
