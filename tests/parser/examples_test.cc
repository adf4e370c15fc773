/*
 * Parses the sample contracts under examples and checks that they give no diagnostics and the
 * expected construct kind and name. read_example loads the text from the source tree, and
 * parse_text takes it through lexer and parser. A second test looks at single declarations in two
 * of the samples, so editing those files can require a change here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "parse_helpers.h"

namespace zerlinth::parser {
namespace {

// A file that can't be opened yields an empty string instead of an error, so callers have to check
// for that.
std::string read_example(std::string_view name) {
  std::ifstream in(std::string(ZERLINTH_SOURCE_DIR) + "/examples/" + std::string(name));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Examples, ParseWithoutDiagnostics) {
  struct Case {
    std::string_view file;
    ConstructKind kind;
    std::string_view name;
  };
  const Case cases[] = {
      {"gold_token.zl", ConstructKind::Token, "Gold"},
      {"gallery_nft.zl", ConstructKind::Nft, "Gallery"},
      {"key_registry.zl", ConstructKind::Registry, "KeyRegistry"},
      {"savings_vault.zl", ConstructKind::Vault, "Savings"},
      {"key_ceremony.zl", ConstructKind::Ceremony, "KeyCeremony"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = read_example(c.file);
    // Stops here on a missing file, which would otherwise show up as a confusing parse failure.
    ASSERT_FALSE(text.empty());
    const auto parsed = testing::parse_text(text);
    EXPECT_TRUE(parsed.lex_diags.empty());
    EXPECT_EQ(testing::described(parsed.diags), std::vector<std::string>{});
    ASSERT_TRUE(parsed.file.has_value());
    EXPECT_EQ(parsed.file->top_level.kind, c.kind);
    EXPECT_EQ(parsed.file->top_level.name.name, c.name);
    EXPECT_FALSE(parsed.file->top_level.decls.empty());
  }
}

TEST(Examples, TokenMetadataAndCeremonyTeardown) {
  const auto token = testing::parse_text(read_example("gold_token.zl"));
  ASSERT_TRUE(token.file);
  std::vector<std::string> metadata;
  for (const TopLevelDecl& decl : token.file->top_level.decls) {
    if (decl.is<MetadataDecl>()) metadata.push_back(print_decl(decl));
  }
  EXPECT_EQ(metadata, (std::vector<std::string>{"(metadata name \"Gold Reserve Token\")", "(metadata symbol \"GLD\")",
                                                "(metadata decimals 18)",
                                                "(metadata supply (allocation 1000000000000000000000000 deployer))"}));
  const auto ceremony = testing::parse_text(read_example("key_ceremony.zl"));
  ASSERT_TRUE(ceremony.file);
  // Looks at the last declaration alone, so on_destroy has to stay at the end of the sample.
  EXPECT_TRUE(ceremony.file->top_level.decls.back().is<OnDestroyBlock>());
}

}  // namespace
}  // namespace zerlinth::parser
