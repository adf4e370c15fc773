/*
 * Checks a text scan that looks for habits from other languages, such as `//` comments or the word
 * `uint256`, without parsing the source. Most cases go through scan(), which applies the L001 to
 * L006 rules; two tests call the word search and the type scan beneath such rules directly.
 * Expected places are written as `[[ ]]` markers, which Annotated removes from the text and turns
 * into byte ranges.
 */
#include "lint/source_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/annotated.h"

namespace zerlinth::lint {
namespace {

using testing::Annotated;

// One finding a case should give. Markers are numbered in source order while findings come grouped
// by rule, so `range` need not rise along the list.
struct Expected {
  std::string_view code;
  std::size_t range;  // index of the `[[ ]]` marker in the case's source
};

TEST(SourceScan, Rules) {
  struct Case {
    std::string_view name, source;
    std::vector<Expected> findings;
  };
  // An unclosed string swallows the rest of the text, line breaks included, so `// e` on a second
  // line is not found. Word rules look inside comments but not inside strings, and `mapping` and
  // `require` count only when a `(` follows, with white space allowed between. In the last row
  // `string` is marker 0 yet comes last, as L006, and the two `function` words give L003 for
  // markers 1 and 6.
  const Case cases[] = {
      {"comment line", "x = 1 -- see the notes [[// later]]\ny = 2", {{"L001", 0}}},
      {"comment at the end of the text", "a [[// b]]", {{"L001", 0}}},
      {"slashes in a string", "s = \"http://x\"", {}},
      {"escaped quote does not end the string", R"(s = "a \" // b" [[// c]])", {{"L001", 0}}},
      {"unterminated string hides the rest", "s = \"abc // d\n// e", {}},
      {"single slash", "a / b", {}},
      {"slashes and strings in turn", "x = a / \"/\" / b [[// c]]\ny = \"//\" [[// d]]", {{"L001", 0}, {"L001", 1}}},
      {"a slash ends the text", "a /", {}},
      {"mapping call", "[[mapping]](K => V)", {{"L002", 0}}},
      {"mapping with space", "[[mapping]] \t(K)", {{"L002", 0}}},
      {"mapping with unicode space", "[[mapping]]\u00a0(K)", {{"L002", 0}}},
      {"mapping alone", "mapping x", {}},
      {"mapping at the end", "mapping", {}},
      {"mapping inside an identifier", "my_mapping(x) mapping2(x)", {}},
      {"function anywhere", "-- [[function]] in a comment", {{"L003", 0}}},
      {"require call", "[[require]] (x > 0)", {{"L004", 0}}},
      {"required is another word", "required(x)", {}},
      {"uint256 in a comment", "(* [[uint256]] *)", {{"L005", 0}}},
      {"uint256 next to punctuation", "x:[[uint256]];", {{"L005", 0}}},
      {"string field", "field name: [[string]]", {{"L006", 0}}},
      {"string in a string", "s = \"string\"", {}},
      {"after a closed string", "s = \"a\" [[string]]", {{"L006", 0}}},
      {"escaped quote inside the string", R"(s = "\"string" )", {}},
      {"substring", "substring strings", {}},
      {"non-ASCII neighbours are not word bytes", "\u00e9[[string]]\u00e9", {{"L006", 0}}},
      {"empty text", "", {}},
      {"one byte", "/", {}},
      {"grouped by rule, then position",
       "[[string]] [[function]] [[// c]]\n[[mapping]](x) [[uint256]] [[require]](y) [[function]]",
       {{"L001", 2}, {"L002", 3}, {"L003", 1}, {"L003", 6}, {"L004", 5}, {"L005", 4}, {"L006", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(c.source);
    std::vector<Finding> findings = scan(src.text());
    ASSERT_EQ(findings.size(), c.findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(findings[i].code, c.findings[i].code);
      EXPECT_EQ(findings[i].span, src.range(c.findings[i].range));
      EXPECT_EQ(findings[i].severity, LintSeverity::Warning);
    }
  }
}

TEST(SourceScan, MessagesAndHelp) {
  struct Case {
    std::string_view source, code, message, help;
  };
  const Case cases[] = {
      {"//", "L001",
       "Zerlinth uses `--` for line comments, not `//`. This is intentional \u2014 the language deliberately "
       "diverges from C-family syntax.",
       "replace `//` with `--`"},
      {"mapping(", "L002",
       "Solidity `mapping(K => V)` is not Zerlinth syntax. Use `map<K, V>` instead \u2014 same semantics, "
       "generics-style.",
       "replace with `field name: map<K, V>`"},
      {"function", "L003",
       "Solidity `function` is not a Zerlinth keyword. Use `action` for state-mutating functions or `view` for "
       "read-only queries \u2014 the type system tracks them separately.",
       "replace `function` with `action` (mutating) or `view` (read-only)"},
      {"require(", "L004",
       "Solidity `require(cond, \"msg\")` is not Zerlinth. Use a `when cond` guard on the action signature, or "
       "call `revert_with ErrorName(args)` inside the body.",
       "replace with `when cond` guard or `revert_with ErrorName()`"},
      {"uint256", "L005",
       "Solidity `uint256` is not a Zerlinth type. Use `amount` instead \u2014 it's the canonical 256-bit "
       "unsigned integer in Zerlinth.",
       "rename `uint256` \u2192 `amount`"},
      {"string", "L006",
       "Solidity `string` is not a Zerlinth type. Use `text` instead \u2014 the same UTF-8 semantics, renamed "
       "for consistency with Zerlinth's semantic-type discipline.",
       "rename `string` \u2192 `text`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<Finding> findings = scan(c.source);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, c.code);
    EXPECT_EQ(findings[0].message, c.message);
    EXPECT_EQ(findings[0].help, c.help);
  }
}

TEST(SourceScan, WordOccurrencesOverlapAndSkipStrings) {
  // The middle `aaa` holds `aa` at 3 and 4, but both touch another word byte, so only 0..2 and
  // 7..9 remain. Ends are exclusive.
  EXPECT_EQ(find_word_occurrences("aa aaa aa", "aa"), (std::vector<WordRange>{{0, 2}, {7, 9}}));
  // A backslash skips the next byte even outside a string, so `\"` opens nothing.
  EXPECT_EQ(find_word_occurrences("x \"x\" \\\" x", "x"), (std::vector<WordRange>{{0, 1}, {9, 10}}));
  // The first backslash skips the second, so the quote at byte 3 does close the string and the `x`
  // at 5 counts.
  EXPECT_EQ(find_word_occurrences("\"\\\\\" x", "x"), (std::vector<WordRange>{{5, 6}}));
  // An empty word has no occurrences, rather than one at each position.
  EXPECT_TRUE(find_word_occurrences("abc", "").empty());
}

TEST(SourceScan, SolidityTypeFindingsCarryTheGivenTexts) {
  std::vector<Finding> findings = scan_solidity_types("a bytes32 b bytes32", "bytes32", "X1", "m", "h");
  ASSERT_EQ(findings.size(), 2u);
  // The second `bytes32` starts at byte 12 and is 7 bytes long, hence 12..19. Code, message and
  // help are the caller's; source 0 and the Warning severity come from the scan.
  EXPECT_EQ(findings[1], (Finding{"X1", "m", "h", diag::Span{diag::SourceId{0}, 12, 19}, LintSeverity::Warning}));
}

TEST(SourceScan, LongTextsStayLinear) {
  std::string text;
  // Each round gives one L006 and one L002, so 200000 rounds make 400000 findings. No time is
  // measured: quadratic work would show as a test that hardly ends.
  for (int i = 0; i < 200000; ++i) text += "\"a\" string mapping ( ";
  std::vector<Finding> findings = scan(text);
  EXPECT_EQ(findings.size(), 400000u);
}

TEST(SourceScan, BinaryInputDoesNotCrash) {
  // The length is passed because the text holds a zero byte, where a C string would end. `string`
  // is found, as the zero byte is no word byte; the quote then opens an unclosed string that hides
  // `//`, and the text stops right after an escape.
  std::string text("string\0\xff\xfe\"//\\", 13);
  text += '\\';
  EXPECT_EQ(scan(text).size(), 1u);
}

}  // namespace
}  // namespace zerlinth::lint
