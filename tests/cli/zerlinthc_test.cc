/*
 * Runs the command-line program inside the test process: run receives arguments, string streams
 * and an environment, and the tests inspect the exit status and both outputs. Status 0 stands for
 * no errors, 1 for errors found in the source and 2 for a bad command line or an unreadable file.
 * Most tests go through run_with, then search the captured text or parse it as one JSON object per
 * line. Each call has its own streams, so no state passes between runs.
 */
#include "cli/zerlinthc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace zerlinth::cli {
namespace {

struct Outcome {
  // Starts at a value that no test expects, so it cannot pass for a real exit status.
  int status = -1;
  std::string out;
  std::string err;
};

// The arguments begin with the command, without a program name. Tests that match text such as
// `error[E001]: ` count on the default environment giving uncoloured output.
Outcome run_with(std::vector<std::string> args, std::string_view stdin_text = "", Environment environment = {}) {
  std::istringstream in{std::string(stdin_text)};
  std::ostringstream out, err;
  Outcome outcome;
  outcome.status = run(args, in, out, err, environment);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

// A line that is not valid JSON, a blank one included, makes parse throw, which fails the calling
// test.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Counts line feeds, so a last line without one is not counted.
std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Zerlinthc, ExitStatusesAndMessages) {
  // The build supplies this macro. It must name an existing directory, because one case expects
  // the complaint about reading a directory.
  const std::string testdata = ZERLINTH_TESTDATA_DIR;
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string_view stdin_text;
    int status;
    // An empty pattern is found in any text, so a field left empty places no demand on that stream
    // in the searches below.
    std::string_view out_has, err_has;
  };
  // Warnings alone leave the status at 0. An unreadable file gives 2 even when another file had
  // errors, and the errors of that other file are still printed. In the token case the duration
  // starts at column 11, since the é counts as one character although it takes two bytes.
  // `missing.zl` and `a.zl` are relative names; the first must not exist in the working directory.
  const Case cases[] = {
      {"clean file", {"check", "-"}, "counter V {}\n", 0, "", ""},
      {"lexer error", {"check", "-"}, "x \u20ac y\n", 1, "1 error\n", ""},
      {"lint warnings alone", {"check", "-"}, "-- function\ncounter V {}\n", 0, "1 warning\n", ""},
      {"lint on a file that does not compile", {"lint", "-"}, "x \u20ac function\n", 1, "error[E001]", ""},
      {"no command", {}, "", 2, "", "zerlinthc: error: no command given"},
      {"misspelt command", {"chek", "a.zl"}, "", 2, "", "unknown command `chek` (did you mean `check`?)"},
      {"no files", {"check"}, "", 2, "", "no input files"},
      {"unknown format", {"check", "--format", "xml", "-"}, "", 2, "", "unknown format `xml`"},
      {"format without value", {"lint", "-", "--format"}, "", 2, "", "option `--format` needs a value"},
      {"unknown option", {"check", "--fast", "-"}, "", 2, "", "unknown option `--fast`"},
      {"missing file", {"check", "no/such/file.zl"}, "", 2, "",
       "zerlinthc: error: cannot read `no/such/file.zl`: No such file or directory\n"},
      {"directory", {"lint", testdata}, "", 2, "", "Is a directory"},
      {"a missing file outweighs errors found", {"check", "-", "missing.zl"}, "x \u20ac", 2, "error[E001]",
       "cannot read `missing.zl`"},
      {"command help", {"check", "--help"}, "", 0, "Usage: zerlinthc check", ""},
      {"help command", {"help", "lint"}, "", 0, "Usage: zerlinthc lint", ""},
      {"one file for a view", {"ast", "a.zl", "b.zl"}, "", 2, "", "exactly one file"},
      {"views print text only", {"tokens", "--format=json", "-"}, "", 2, "", "applies to `check` and `lint` only"},
      {"overview", {"--help"}, "", 0, "Commands:", ""},
      {"version", {"--version"}, "", 0, "zerlinthc 0.9.6\n", ""},
      {"syntax tree", {"ast", "-"}, "vault V {\n  action a() {\n    let x = 1 + 2 * 3\n  }\n}\n", 0,
       "(let x (+ 1 (* 2 3)))", ""},
      {"tokens", {"tokens", "-"}, "vault \"\u00e9\" 30 days", 0, "1:11      Duration        `30 days` = 30 Days\n",
       ""},
      {"error limit without a count", {"check", "--error-limit", "many", "-"}, "", 2, "",
       "`--error-limit` needs a count of errors (0 for no limit), not `many`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = run_with(c.args, c.stdin_text);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.out.find(c.out_has), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find(c.err_has), std::string::npos) << outcome.err;
    // In this table just the runs with status 2 may write to stderr; diagnostics about the source
    // belong to stdout for `check` and `lint`.
    if (c.status != 2) {
      EXPECT_EQ(outcome.err, "");
    }
    if (!c.err_has.empty()) {
      // Complaints about usage or files take exactly one line, with no usage text after them.
      EXPECT_EQ(line_count(outcome.err), 1u) << outcome.err;
    }
  }
}

// The usage lines at the top of the overview name every command the parser accepts.
TEST(Zerlinthc, UsageLinesNameEveryCommand) {
  const Outcome overview = run_with({"--help"});
  ASSERT_EQ(overview.status, 0);
  // Cutting the text before the command list matters: the list names the commands too and could
  // satisfy the search in place of the usage lines.
  const std::string usage = overview.out.substr(0, overview.out.find("\nCommands:"));
  for (std::string_view command : {"check", "lint", "tokens", "ast", "ir", "build", "asm", "help"}) {
    SCOPED_TRACE(command);
    // Each command stands in a usage line as a word of its own: after "zerlinthc " or a `|`,
    // before a `|` or a space.
    bool found = false;
    for (std::string_view before : {"zerlinthc ", "|"}) {
      for (std::string_view after : {"|", " "}) {
        found = found || usage.find(std::string(before) + std::string(command) + std::string(after)) != std::string::npos;
      }
    }
    EXPECT_TRUE(found) << usage;
  }
}

TEST(Zerlinthc, NothingFollowsALexicalError) {
  Outcome check = run_with({"check", "-"}, "function \u20ac\n");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("error[E001]"), std::string::npos) << check.out;
  // The word `function` would draw L003 from the lint, so its absence shows that `check` skips the
  // lint after a lexical error.
  EXPECT_EQ(check.out.find("L003"), std::string::npos) << check.out;

  Outcome tree = run_with({"ast", "-"}, "vault V { \u20ac }");
  EXPECT_EQ(tree.status, 1);
  // No partial tree is printed, whereas `tokens` still dumps the tokens it could read.
  EXPECT_EQ(tree.out, "");
  EXPECT_TRUE(tree.err.starts_with("error[E001]")) << tree.err;
}

// A dump piped into another program must not carry diagnostics.
TEST(Zerlinthc, ViewsPrintTheDumpToStdoutAndDiagnosticsToStderr) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::string_view stdin_text;
    int status;
    std::string_view out_has, err_has;
  };
  const Case cases[] = {
      {"tokens with a lexical error", {"tokens", "-"}, "vault \u00e9", 1, "KwVault", "error[E001]"},
      {"syntax tree with a syntax error", {"ast", "-"}, "vault V {\n  field f: \n}\n", 1, "", "error[E020]"},
      {"ir of a program with an unresolved name", {"ir", "-"}, "vault V {\n  view v() { y }\n}\n", 1, "",
       "error[E102]"},
      {"ir of a clean program", {"ir", "-"}, "counter V {\n  view v() returns amount { 1 }\n}\n", 0,
       "view v() -> amount\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = run_with(c.args, c.stdin_text);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.out.find(c.out_has), std::string::npos) << outcome.out;
    // Both the diagnostics and the closing count must stay off stdout, so each is searched for
    // separately.
    EXPECT_EQ(outcome.out.find("error["), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("1 error"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find(c.err_has), std::string::npos) << outcome.err;
    // With errors, stderr ends in the count line, in its singular or plural form.
    if (c.status == 1) {
      EXPECT_TRUE(outcome.err.ends_with(" error\n") || outcome.err.ends_with(" errors\n")) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, "");
    }
  }
}

// Without the compile errors, a file the detectors cannot see would look clean.
TEST(Zerlinthc, LintReportsAFileThatDoesNotCompile) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  // The binary text is built with an explicit length of 12 so that its NUL bytes survive. Its
  // literal is split after `\x7f` because the E that follows is a hex digit and would be read as
  // part of the escape.
  const Case cases[] = {
      {"empty file", ""},
      {"binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe", 12)},
      {"syntax error", "vault V {\n  field f: \n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome human = run_with({"lint", "-"}, c.text);
    EXPECT_EQ(human.status, 1);
    // Codes are padded to three digits, so this prefix accepts any error numbered below 100.
    EXPECT_NE(human.out.find("error[E0"), std::string::npos) << human.out;
    Outcome json = run_with({"lint", "--format", "json", "-"}, c.text);
    EXPECT_EQ(json.status, 1);
    std::vector<nlohmann::json> objects = json_lines(json.out);
    // An ASSERT, because front() below is undefined on an empty vector.
    ASSERT_FALSE(objects.empty());
    // Compile errors come ahead of lint findings, and severity 1 is Error in the Language Server
    // Protocol.
    EXPECT_EQ(objects.front()["severity"], 1);
    EXPECT_EQ(objects.front()["source"], "zerlinth");
  }
  // The scan of the text still runs.
  Outcome scanned = run_with({"lint", "-"}, "x \u20ac function\n");
  // Here L003 does appear after a lexical error, in contrast to `check`, which stops at the error.
  EXPECT_NE(scanned.out.find("warning[L003]"), std::string::npos) << scanned.out;
}

// The search resumes one character after each hit, so overlapping hits count too: `aa` occurs
// twice in `aaa`.
std::size_t occurrences(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(Zerlinthc, HumanOutputStopsAtTheErrorLimit) {
  // Every `$` is an unexpected character: 250 errors.
  const std::string text(250, '$');
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::size_t shown;
    std::string_view closing;
  };
  // The total counts all errors, whatever the limit: 250 less 100 leaves 150 not shown, and 250
  // less 3 leaves 247. When nothing is held back, the count is the last line; the line feed in
  // front of it ensures that the number is matched whole.
  const Case cases[] = {
      {"default limit", {"check", "-"}, 100,
       "250 errors\n150 errors not shown after the first 100 errors (`--error-limit 0` shows all)\n"},
      {"chosen limit", {"check", "--error-limit=3", "-"}, 3,
       "250 errors\n247 errors not shown after the first 3 errors (`--error-limit 0` shows all)\n"},
      {"no limit", {"check", "--error-limit", "0", "-"}, 250, "\n250 errors\n"},
      {"a limit above the count", {"lint", "--error-limit", "1000", "-"}, 250, "\n250 errors\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = run_with(c.args, text);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(occurrences(outcome.out, "error[E001]"), c.shown);
    EXPECT_TRUE(outcome.out.ends_with(c.closing)) << outcome.out.substr(outcome.out.size() - 200);
  }

  // The limit does not apply to JSON, where each of the 250 errors keeps its own line.
  Outcome json = run_with({"check", "--format", "json", "--error-limit", "3", "-"}, text);
  EXPECT_EQ(json_lines(json.out).size(), 250u);

  // The views obey the limit as well, but on stderr, where their diagnostics go.
  Outcome tokens = run_with({"tokens", "--error-limit", "5", "-"}, text);
  EXPECT_EQ(occurrences(tokens.err, "error[E001]"), 5u);
  EXPECT_TRUE(tokens.err.ends_with("245 errors not shown after the first 5 errors (`--error-limit 0` shows all)\n"));
}

TEST(Zerlinthc, ByteOrderMarkIsNamedInTheHumanOutputOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  Outcome leading = run_with({"check", "-"}, bom + "vault V {}\n");
  EXPECT_EQ(leading.status, 1);
  EXPECT_NE(leading.out.find("error[E001]: unexpected character: U+FEFF\n"), std::string::npos) << leading.out;
  EXPECT_NE(leading.out.find("= help: save the file as UTF-8 without a byte-order mark\n"), std::string::npos)
      << leading.out;

  // Elsewhere it is only named: the advice is about the start of a file.
  Outcome inside = run_with({"check", "-"}, "vault V {}\n" + bom);
  EXPECT_NE(inside.out.find("unexpected character: U+FEFF\n"), std::string::npos) << inside.out;
  EXPECT_EQ(inside.out.find("byte-order mark"), std::string::npos) << inside.out;

  Outcome json = run_with({"check", "--format", "json", "-"}, bom + "vault V {}\n");
  std::vector<nlohmann::json> objects = json_lines(json.out);
  // One object means that the three bytes of the mark are reported as one character.
  ASSERT_EQ(objects.size(), 1u) << json.out;
  // JSON carries the character itself instead of its code point. Exact equality also shows that
  // the advice about saving the file is absent from the message.
  EXPECT_EQ(objects[0]["message"], "unexpected character: " + bom);
}

TEST(Zerlinthc, JsonLinesLookLikeLspDiagnostics) {
  using nlohmann::json;
  // U+1F600 takes two UTF-16 units, é one.
  Outcome lint = run_with({"lint", "--format=json", "-"}, "-- \U0001F600 \u00e9 // x\n-- function\nvault V {}");
  EXPECT_EQ(lint.status, 0);
  std::vector<json> objects = json_lines(lint.out);
  ASSERT_EQ(objects.size(), 2u) << lint.out;
  // Lines and characters count from zero. Before the `//` stand two dashes, a space, two units for
  // the emoji, a space, one for the é and a space, which makes 8; the range then covers `// x` and
  // ends at 12.
  EXPECT_EQ(objects[0], json::parse(R"({
    "path": "<stdin>",
    "range": {"start": {"line": 0, "character": 8}, "end": {"line": 0, "character": 12}},
    "severity": 2, "code": "L001", "source": "zerlinth-lint",
    "message": "Zerlinth uses `--` for line comments, not `//`. This is intentional \u2014 the language deliberately diverges from C-family syntax.\n\nhelp: replace `//` with `--`"
  })"));
  EXPECT_EQ(objects[1]["range"], json::parse(R"({"start": {"line": 1, "character": 3}, "end": {"line": 1, "character": 11}})"));

  Outcome check = run_with({"check", "--format", "json", "-"}, "-- \u00e9\n\u00e0 = \u20ac");
  EXPECT_EQ(check.status, 1);
  // The `€` is the last character of the text, so the last object is its error, whatever is
  // reported for the `à` before it.
  json error = json_lines(check.out).back();
  EXPECT_EQ(error["severity"], 1);
  EXPECT_EQ(error["source"], "zerlinth");
  EXPECT_EQ(error["code"], "E001");
  // The `€` takes three bytes in UTF-8 but one UTF-16 unit, so the range runs from 4 to 5.
  EXPECT_EQ(error["range"], json::parse(R"({"start": {"line": 1, "character": 4}, "end": {"line": 1, "character": 5}})"));
}

TEST(Zerlinthc, JsonStaysValidOnMalformedUtf8) {
  Outcome outcome = run_with({"check", "--format", "json", "-"}, "x \xff\xfe y");
  EXPECT_EQ(outcome.status, 1);
  std::istringstream lines(outcome.out);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  }
  // Without this, empty output would pass, as the loop would have nothing to check.
  EXPECT_GT(count, 0u);
}

TEST(Zerlinthc, ColoursFollowTheTerminalAndNoColor) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    Environment environment;
    bool coloured;
  };
  // The environment pairs say whether output goes to a terminal and whether NO_COLOR is set. An
  // explicit `--color` outranks both: `always` colours a pipe despite NO_COLOR, and `never` keeps
  // a terminal plain.
  const Case cases[] = {
      {"terminal", {"check", "-"}, {true, false}, true},
      {"terminal with NO_COLOR", {"check", "-"}, {true, true}, false},
      {"pipe", {"check", "-"}, {false, false}, false},
      {"forced on", {"check", "--color=always", "-"}, {false, true}, true},
      {"forced off", {"check", "--color", "never", "-"}, {true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text contains an error so that there is something to colour.
    Outcome outcome = run_with(c.args, "x \u20ac", c.environment);
    EXPECT_EQ(outcome.out.find('\x1b') != std::string::npos, c.coloured) << outcome.out;
  }
}

TEST(Zerlinthc, HostileInputNeitherCrashesNorHangs) {
  std::string text(std::size_t{1} << 16, '\0');
  // Every third byte gets a value from 80 to FE and the rest stay NUL. Each high byte is thus
  // followed by a NUL or the end of the text, so none can form a valid UTF-8 sequence.
  for (std::size_t i = 0; i < text.size(); i += 3) text[i] = static_cast<char>(0x80 + i % 0x7F);
  for (std::string_view command : {"check", "lint", "tokens"}) {
    SCOPED_TRACE(command);
    Outcome outcome = run_with({std::string(command), "-"}, text);
    // Errors in the text are expected; status 2 would mean that the input was refused as unusable
    // instead of being analysed.
    EXPECT_NE(outcome.status, 2) << outcome.err;
  }
}

}  // namespace
}  // namespace zerlinth::cli
