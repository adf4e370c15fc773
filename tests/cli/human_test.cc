/*
 * Renders hand-built reports against small source texts and compares the drawn excerpt, carets,
 * help and colours with exact text. Source positions come either from the `[[` `]]` marks that
 * Annotated takes out of a string or from raw byte offsets. The report and the text then go
 * together through render_human, and a last test covers the closing count line. The tests share no
 * state, so each can run alone.
 */
#include "cli/human.h"

#include <gtest/gtest.h>

#include <string>

#include "support/annotated.h"

namespace zerlinth::cli {
namespace {

using testing::Annotated;

// The SourceIndex is a temporary that lives until the call ends, so each call indexes its text
// afresh under the same made-up path.
std::string rendered(const Report& report, std::string_view text, Style style = {}) {
  std::string out;
  render_human(out, report, "f.zl", SourceIndex(text), style);
  return out;
}

// Message and code are fixed whatever the span covers, so a case may underline `y` and still read
// `balanse`.
Report error_at(diag::Span span, std::optional<std::string> help = std::nullopt) {
  return Report{Level::Error, "E102", "unresolved identifier `balanse`", std::move(help), span, "zerlinth"};
}

TEST(HumanOutput, CaretsLineUpUnderTheSpan) {
  struct Case {
    std::string_view name, source, expected;
  };
  // Locations count characters while carets count screen columns. In the first case twelve
  // characters precede the span, giving column 13, but the tab is drawn as four spaces, so the
  // caret sits after fifteen columns. In the second, nine characters give column 10, and the two
  // wide ones push the caret to eleven columns in. An empty span still gets one caret.
  const Case cases[] = {
      {"tab and accented letters before the span", "\tlet caf\u00e9 = [[balanse]] + 1",
       "error[E102]: unresolved identifier `balanse`\n"
       " --> f.zl:1:13\n"
       "  |\n"
       "1 |     let caf\u00e9 = balanse + 1\n"
       "  |                ^^^^^^^\n"
       "\n"},
      {"wide characters take two columns", "x = \"\u65e5\u672c\" [[y]]",
       "error[E102]: unresolved identifier `balanse`\n"
       " --> f.zl:1:10\n"
       "  |\n"
       "1 | x = \"\u65e5\u672c\" y\n"
       "  |            ^\n"
       "\n"},
      {"control characters are drawn visibly", "a\x01[[b]]",
       "error[E102]: unresolved identifier `balanse`\n"
       " --> f.zl:1:3\n"
       "  |\n"
       "1 | a\u2401b\n"
       "  |   ^\n"
       "\n"},
      {"a span over several lines is underlined to the end of its first", "a[[b\ncd]]",
       "error[E102]: unresolved identifier `balanse`\n"
       " --> f.zl:1:2\n"
       "  |\n"
       "1 | ab\n"
       "  |  ^\n"
       "\n"},
      {"carriage return before the line feed", "a\r\n[[b]]",
       "error[E102]: unresolved identifier `balanse`\n"
       " --> f.zl:2:1\n"
       "  |\n"
       "2 | b\n"
       "  | ^\n"
       "\n"},
      {"empty span after the final line feed", "abc\n[[]]",
       "error[E102]: unresolved identifier `balanse`\n"
       " --> f.zl:2:1\n"
       "  |\n"
       "2 |\n"
       "  | ^\n"
       "\n"},
      {"wider line numbers widen the gutter", "\n\n\n\n\n\n\n\n\n[[x]]",
       "error[E102]: unresolved identifier `balanse`\n"
       "  --> f.zl:10:1\n"
       "   |\n"
       "10 | x\n"
       "   | ^\n"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(c.source);
    EXPECT_EQ(rendered(error_at(src.range()), src.text()), c.expected);
  }
}

TEST(HumanOutput, SpansOutsideCharactersOrTheTextAreClamped) {
  struct Case {
    std::string_view name, text;
    std::uint32_t start, end;
    // The caret text runs from the gutter to the line feed, so one caret too many or too few fails
    // the search.
    std::string_view location, carets;
  };
  // Offsets are bytes. In `a\q€!` the euro sign fills bytes 3 to 5, so an end of 4 is moved out to
  // 6 and three characters are underlined. A start inside a character moves back to its first
  // byte, and a reversed span shrinks to one caret at its start.
  const Case cases[] = {
      {"end past the text", "ab", 1, 99, "f.zl:1:2", "  |  ^\n"},
      {"start past the text", "ab", 50, 99, "f.zl:1:3", "  |   ^\n"},
      {"end inside a multi-byte character", "a\\q\u20ac!", 1, 4, "f.zl:1:2", "  |  ^^^\n"},
      {"start inside a multi-byte character", "\u20ac!", 1, 4, "f.zl:1:1", "  | ^^\n"},
      {"end before start", "abc", 2, 1, "f.zl:1:3", "  |   ^\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = rendered(error_at(diag::Span{diag::SourceId{0}, c.start, c.end}), c.text);
    EXPECT_NE(out.find(c.location), std::string::npos) << out;
    EXPECT_NE(out.find(c.carets), std::string::npos) << out;
  }
}

TEST(HumanOutput, HelpLevelsAndCodes) {
  Annotated src("field x: [[string]]");
  Report finding{Level::Info, "I1202", "a note", std::string("do this"), src.range(), "zerlinth-lint"};
  EXPECT_EQ(rendered(finding, src.text()),
            "info[I1202]: a note\n"
            " --> f.zl:1:10\n"
            "  |\n"
            "1 | field x: string\n"
            "  |          ^^^^^^\n"
            "  = help: do this\n"
            "\n");
  // The level word follows this field, not the letter in the code, which stays I1202.
  finding.level = Level::Warning;
  EXPECT_TRUE(rendered(finding, src.text()).starts_with("warning[I1202]: a note\n"));
}

// A character that draws as nothing would leave a message like "unexpected character: "
// with nothing to see; messages name such characters by code point.
TEST(HumanOutput, InvisibleCharactersInMessagesShowTheirCodePoints) {
  struct Case {
    std::string_view name, message, shown;
  };
  // Code points are written with at least four hex digits: 7 is padded to U+0007, while E0041
  // keeps its five.
  const Case cases[] = {
      {"byte-order mark", "unexpected character: \uFEFF", "unexpected character: U+FEFF"},
      {"zero-width space and no-break space", "`a\u200Bb` or `\u00A0`", "`aU+200Bb` or `U+00A0`"},
      {"controls", "bell \x07, escape \x1b, delete \x7f", "bell U+0007, escape U+001B, delete U+007F"},
      {"a code point above the first plane", "tag \U000E0041", "tag U+E0041"},
      {"visible text is untouched", "caf\u00e9 \u65e5 \U0001F600 \u0394", "caf\u00e9 \u65e5 \U0001F600 \u0394"},
      {"tab kept, malformed bytes replaced", "a\tb \xff", "a\tb \uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text serves as message and help, so both places are checked for the replacement.
    Report report{Level::Error, "E001", std::string(c.message), std::string(c.message), diag::Span{}, "zerlinth"};
    std::string out = rendered(report, "x");
    EXPECT_TRUE(out.starts_with("error[E001]: " + std::string(c.shown) + "\n")) << out;
    EXPECT_NE(out.find("= help: " + std::string(c.shown) + "\n"), std::string::npos) << out;
  }
}

TEST(HumanOutput, LongLinesShowAWindowAroundTheSpan) {
  std::string text = std::string(500, 'a') + "\u00e9" + std::string(119, 'c') + "X" + std::string(500, 'b');
  // Byte offset of the X: 500 for the `a` run, 2 for the é and 119 for the `c` run. Going back 120
  // gives 501, the second byte of the é.
  std::uint32_t x = 621;
  std::string out = rendered(error_at(diag::Span{diag::SourceId{0}, x, x + 1}), text);
  // 120 bytes before the span falls inside the é; the window starts after it.
  std::string shown = "..." + std::string(119, 'c') + "X" + std::string(120, 'b') + "...";
  EXPECT_NE(out.find("1 | " + shown + "\n"), std::string::npos) << out;
  // The caret is indented by the three dots as well as the 119 characters shown before the X.
  EXPECT_NE(out.find("  | " + std::string(3 + 119, ' ') + "^\n"), std::string::npos) << out;
  // The column still refers to the whole line, not the window: 500 + 1 + 119 characters come
  // before the X.
  EXPECT_NE(out.find(" --> f.zl:1:621\n"), std::string::npos) << out;
}

TEST(HumanOutput, ColoursOnlyWhenAsked) {
  Annotated src("[[x]]");
  std::string plain = rendered(error_at(src.range(), "h"), src.text());
  std::string coloured = rendered(error_at(src.range(), "h"), src.text(), Style{true});
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // The escapes are the ANSI codes for bold red and for reset; the reset directly after the code
  // keeps the message itself out of the red.
  EXPECT_TRUE(coloured.starts_with("\x1b[1;31merror[E102]\x1b[0m")) << coloured;
  EXPECT_NE(coloured.find("\x1b[1;31m^\x1b[0m"), std::string::npos) << coloured;
}

TEST(HumanOutput, Summary) {
  struct Case {
    Tally tally;
    std::string_view expected;
  };
  // Tallies list errors, warnings and infos in that order. Zero counts are left out, one takes the
  // singular, and an all-zero tally gives no line at all.
  const Case cases[] = {
      {{0, 0, 0}, ""},
      {{2, 1, 0}, "2 errors, 1 warning\n"},
      {{1, 0, 0}, "1 error\n"},
      {{0, 3, 0}, "3 warnings\n"},
      {{0, 1, 2}, "1 warning, 2 infos\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(render_summary(c.tally, Style{}), c.expected);
  }
}

}  // namespace
}  // namespace zerlinth::cli
