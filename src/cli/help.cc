/*
 * Holds the command-line help as constant text and picks the one that fits a command. Each text is
 * a raw string literal that begins right after its opening delimiter and ends in a line feed, so
 * it prints without a leading blank line and needs none added after it. The texts restate
 * defaults, file names and counting rules that other code carries out, so a change there needs a
 * matching edit here.
 */
#include "cli/help.h"

namespace zerlinth::cli {
namespace {

// Also stands in for the version command, which has no text of its own. Line breaks and spaces are
// printed as typed, so the option columns are aligned by hand. A closing parenthesis directly
// followed by a double quote would end the literal early, so no help text here may contain that
// pair.
constexpr std::string_view kGeneral = R"(zerlinthc - the Zerlinth compiler

Usage: zerlinthc check|lint [options] <file>...
       zerlinthc tokens|ast|ir [options] <file>
       zerlinthc build|asm [options] <file>
       zerlinthc help [command]

Commands:
  check    compile files and report their diagnostics and lint findings
  lint     report lint findings only
  tokens   print the tokens of a file (a view of the lexer)
  ast      print the syntax tree of a file (a view of the parser)
  ir       print the intermediate representation of a file (a view of the lowering)
  build    compile a file to EVM bytecode, its ABI, storage layout and metadata
  asm      print the runtime code of a file as an annotated instruction listing
  help     show the help of a command

Options:
  --format <human|json>         output format of `check` and `lint` (default: human)
  --color <auto|always|never>   colour the human output (default: auto, which colours
                                only when standard output is a terminal and NO_COLOR
                                is not set)
  --error-limit <N>             stop the human output after N errors and say how many
                                more there were (default: 100; 0 shows all; the JSON
                                output always has all)
  -o <dir>                      where `build` writes its files (default: the current
                                directory)
  -O0                           `build` and `asm` without the optimizer
  --lint                        `build` also shows the lint's findings, as warnings
  -h, --help                    show help; after a command, that command's help
  -V, --version                 show the version
  --optimized                   `ir` only: print the module after the optimizer

A file named `-` is read from standard input.
Exit status: 0 no error found, 1 errors found (a critical lint finding counts as an
error), 2 usage or I/O problem.
Run `zerlinthc <command> --help` for more about a command.
)";

constexpr std::string_view kCheck = R"(Usage: zerlinthc check [options] <file>...

Compiles each file through every stage of the compiler, exactly as the language server
does, and reports every diagnostic. When a file compiles without an error, the security
lint runs over it as well and its findings follow the diagnostics.

Options:
  --format human   messages as compilers print them, each with `path:line:column`,
                   the source line and carets under the problem; lines and columns
                   start at 1 and columns count characters (Unicode scalar values; a
                   byte that is not valid UTF-8 counts as one). A summary such as
                   `2 errors, 1 warning` closes the output. This is the default.
  --format json    one JSON object per line, shaped like a Language Server Protocol
                   diagnostic: "path", "range" ({"start", "end"}, each {"line",
                   "character"}, counted from 0, characters in UTF-16 code units),
                   "severity" (1 error, 2 warning, 4 info), "code", "source"
                   ("zerlinth" or "zerlinth-lint") and "message" (with the help text
                   appended after a blank line and "help: ").
  --color <auto|always|never>
                   when to colour the human output (auto: only on a terminal and
                   when NO_COLOR is not set).
  --error-limit <N>
                   the human output stops after N errors (default 100) and ends
                   with how many more there were; 0 shows all. The JSON output
                   always has every report.

A file named `-` is read from standard input and shown as <stdin>. Lint findings of
critical severity are shown as errors, warnings as warnings, info as info.

Exit status: 0 when no error was found, 1 when any error or critical lint finding was,
2 on a usage problem or a file that cannot be read.
)";

// The shared options are only named here and point to the text of check, so a change in their
// meaning is described there. The scan needs nothing but the text, which is why its findings can
// follow compile errors; in that case the status is 1 even when none of the findings is critical.
constexpr std::string_view kLint = R"(Usage: zerlinthc lint [options] <file>...

Runs only the security lint over each file and reports its findings; among them, the
scan of the text for habits carried over from Solidity (L001-L006). A marker
`@allow(CODE)` anywhere in a file silences every finding with that code in the file.
The detectors read the compiled program: a file that does not compile (an empty or
binary file included) is reported with its compile errors, followed by the findings of
the scan alone.

Options:
  --format <human|json>, --color <auto|always|never>, --error-limit <N>
                   as for `zerlinthc check` (see `zerlinthc check --help`); columns
                   count characters in human output and UTF-16 code units in JSON.

Exit status: 0 when no critical finding was made and the file compiles, 1 when a
critical finding was made or the file does not compile, 2 on a usage problem or a
file that cannot be read.
)";

// Columns count characters from 1, as human diagnostics do, so a token can be matched with a
// message by its position. After a two-byte letter and a space, a token stands at column 3
// although three bytes come before it.
constexpr std::string_view kTokens = R"(Usage: zerlinthc tokens <file>

Prints the tokens the lexer makes of the file, one a line: the 1-based line and
column (in characters) where it starts, its kind, the source text it covers and, for
literals, the decoded value. Lexical problems go to standard error, shown as in
`zerlinthc check`.

Exit status: 0 without lexical errors, 1 with them, 2 when the file cannot be read.
)";

// The sample shows how to read grouping from the output: the product is nested as the second
// operand of the sum, so no precedence rules are left for the reader to apply. Keep its
// parentheses balanced when editing it.
constexpr std::string_view kAst = R"(Usage: zerlinthc ast <file>

Prints the syntax tree the parser builds from the file, one declaration or statement a
line with nested blocks indented and expressions in prefix form (`a + b * c` prints as
`(+ a (* b c))`). Lexical and syntax problems go to standard error, shown as in
`zerlinthc check`; as in the compiler, the file is parsed only when the lexer found no
error.

Exit status: 0 without errors, 1 with them, 2 when the file cannot be read.
)";

// Without the option the module is shown as lowered, so running both forms on one file and
// comparing them shows what the optimizer changed. Problems go to standard error, which keeps them
// out of a redirected listing.
constexpr std::string_view kIr = R"(Usage: zerlinthc ir [--optimized] <file>

Prints the intermediate representation the compiler lowers the file to, with the
standard interfaces its construct calls for added as `zerlinthc check` adds them: one
function a paragraph, each block with its parameters, one instruction a line with its
result, operands and type, and the block's terminator. The compiler's problems go to
standard error, shown as in `zerlinthc check` without the lint; the IR is printed only
when the front end and the lowering found no error.

With `--optimized`, prints the module as the optimizer leaves it, which is what code
generation receives.

Exit status: 0 without errors, 1 with them, 2 when the file cannot be read.
)";

// The five suffixes must stay those that build_files appends. N is the construct's name and not
// the input file's: a construct `Vault` gives Vault.bin, Vault.runtime.bin, Vault.abi.json,
// Vault.layout.json and Vault.meta.json. The two reserved slots are the entries layout_json adds
// after the fields. The limit is written out as a number here, whereas build_summary prints
// whatever limit it is given, so the two have to be kept in step.
constexpr std::string_view kBuild = R"(Usage: zerlinthc build [options] <file>

Compiles the file to EVM bytecode with the standard interfaces of its construct and the
optimizer, and writes five files for the construct named N:

  N.bin           the deployment code, in hex
  N.runtime.bin   the runtime code the deployment leaves on chain, in hex
  N.abi.json      the ABI, in the Solidity JSON format
  N.layout.json   every storage field with its slot, type and size, and the two slots
                  the generated code reserves (the reentrancy lock and the deployer)
  N.meta.json     the compilation metadata

A line on standard error sums up the runtime size against the 24576-byte limit of
EIP-170 and the number of functions and selectors. The compiler's diagnostics are
printed as `zerlinthc check` prints them; when one is an error, no file is written.
The lint does not stop a build: run `zerlinthc check`, or add `--lint`.

Options:
  -o <dir>     the directory for the files, created when missing (default: the current
               directory)
  -O0          switch every optimizer pass off; the contract must behave the same
  --lint       show the lint's findings after the diagnostics, all as warnings
  --color <auto|always|never>
               as for `zerlinthc check`

Exit status: 0 when the files were written, 1 when the program has errors, 2 on a usage
problem or a file or directory that cannot be read or written.
)";

// The layout described is that of render_listing, which prints label names exactly as it receives
// them. The sample names therefore depend on whoever supplies the labels, and this text has to
// follow if they change. Offsets widen from four hex digits to eight above 0xFFFF.
constexpr std::string_view kAsm = R"(Usage: zerlinthc asm [-O0] <file>

Compiles the file as `zerlinthc build` does and prints its runtime code, one instruction
a line: the offset (in hex), the mnemonic and, for a push, its data in hex. The labels of
the generated code stand on lines of their own where they land: `fn_...` at a function's
entry and blocks, `__revert__` at the shared revert stub.

Options:
  -O0          without the optimizer

Problems follow as in `zerlinthc check`; the listing is printed only when the program
has no error.

Exit status: 0 without errors, 1 with them, 2 when the file cannot be read.
)";

// Covers both forms of the command: no argument leads to the general text, a command name to that
// command's own.
constexpr std::string_view kHelp = R"(Usage: zerlinthc help [command]

Shows the overview, or the help of one command.
)";

}  // namespace

// The view points at a literal with static storage, so it stays valid for the whole run and the
// caller has nothing to free.
std::string_view general_help() {
  return kGeneral;
}

std::string_view command_help(Command command) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when a command is added without its help.
  switch (command) {
    case Command::Check:
      return kCheck;
    case Command::Lint:
      return kLint;
    case Command::Tokens:
      return kTokens;
    case Command::Ast:
      return kAst;
    case Command::Ir:
      return kIr;
    case Command::Build:
      return kBuild;
    case Command::Asm:
      return kAsm;
    case Command::Help:
      return kHelp;
    // No separate page exists for this one; the general text lists the version option.
    case Command::Version:
      return kGeneral;
  }
  // Reached only by a value that matches no case. Without this return the function would run off
  // its end, which is undefined behaviour.
  return kGeneral;
}

}  // namespace zerlinth::cli
