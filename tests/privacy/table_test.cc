/*
 * Checks how recorded types turn into privacy domains and what the analysis' result carries along.
 * The first test fills a type table by hand and derives the domains from it; the second runs real
 * source through all stages and checks that the earlier diagnostics, the tree and the table sizes
 * survive.
 */
#include "privacy/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "privacy/analyze_source.h"

namespace zerlinth::privacy {
namespace {

using types::Ty;
using zerlinth::diag::Span;

TEST(PrivacyTable, DomainsFollowTheRecordedTypes) {
  types::TypeTable types;
  // Only local 2 is set, so locals 0 and 1 become gaps that read as `Unknown`.
  types.set_local(resolver::LocalId{2}, Ty::ciphertext(Ty::amount()));
  types.set_decl(resolver::DeclId{0}, Ty::list(Ty::ciphertext(Ty::amount())));
  types.set_decl(resolver::DeclId{1}, Ty::ciphertext(Ty::boolean()));
  const Span encrypted{{0}, 1, 4};
  const Span plain{{0}, 5, 6};
  types.set_expr(encrypted, Ty::ciphertext(Ty::amount()));
  types.set_expr(plain, Ty::amount());

  const PrivacyTable table = PrivacyTable::from_types(types);
  EXPECT_EQ(table.local_domains,
            (std::vector{PrivacyDomain::Unknown, PrivacyDomain::Unknown, PrivacyDomain::Encrypted}));
  // A list of ciphertexts is itself a plaintext container.
  EXPECT_EQ(table.decl_domains, (std::vector{PrivacyDomain::Plaintext, PrivacyDomain::Encrypted}));
  EXPECT_EQ(table.expr_domain(encrypted), PrivacyDomain::Encrypted);
  EXPECT_EQ(table.expr_domain(plain), PrivacyDomain::Plaintext);
  // Shares its start with `encrypted` but ends one later: lookup needs the exact span.
  EXPECT_EQ(table.expr_domain(Span{{0}, 1, 5}), PrivacyDomain::Unknown);
  // Ids past the end of the table give `Unknown` instead of failing.
  EXPECT_EQ(table.local_domain(resolver::LocalId{3}), PrivacyDomain::Unknown);
  EXPECT_EQ(table.decl_domain(resolver::DeclId{7}), PrivacyDomain::Unknown);
}

TEST(PrivacyCheckedFile, CarriesTheCheckedFileAndTheCheckersDiagnosticsFirst) {
  testing::Analyzed analyzed =
      testing::analyze_source("module M {\n  field a: amount\n  encrypted s: amount\n  reveal a to owner\n"
                              "  view v returns amount { s + 1 }\n}\n");
  ASSERT_TRUE(analyzed.checked);
  const PrivacyCheckedFile& checked = *analyzed.checked;
  std::vector<std::string> codes;
  for (const auto& d : checked.diagnostics) codes.push_back(to_string(d.code));
  // The checker's E201 (view body) and E304 warning, then the analysis' own E301 warning.
  EXPECT_EQ(codes, (std::vector<std::string>{"E304", "E201", "E301"}));
  // Index of the first finding after the checker's two, so it also equals their number.
  EXPECT_EQ(checked.first_own_diagnostic, 2u);
  ASSERT_EQ(checked.own_diagnostics().size(), 1u);
  EXPECT_EQ(checked.own_diagnostics()[0].severity, zerlinth::diag::Severity::Warning);
  EXPECT_EQ(checked.typed.diagnostics.size(), 2u);
  EXPECT_EQ(checked.typed.resolved.file.top_level.decls.size(), 4u);
  // Each recorded declaration and expression type yields exactly one domain.
  EXPECT_EQ(checked.privacy.decl_domains.size(), checked.typed.types.decls.size());
  EXPECT_EQ(checked.privacy.expr_domains.size(), checked.typed.types.exprs.size());
}

}  // namespace
}  // namespace zerlinth::privacy
