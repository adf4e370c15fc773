// zerlinthc on files that are not valid UTF-8 and on deeply nested ones: every command and
// format finishes, JSON lines stay valid JSON, and the human view stays valid UTF-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/zerlinthc.h"

namespace zerlinth::cli {
namespace {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    // Smallest code point that needs a sequence of this length; a decoded value below it is an
    // overlong form.
    char32_t min = 0;
    char32_t code_point = lead;
    if (lead >= 0x80) {
      // C0 and C1 are left out because they could only begin overlong forms of ASCII. Continuation
      // bytes in lead position and leads above F4 match no branch and are refused.
      if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code_point = lead & 0x1F;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code_point = lead & 0x0F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code_point = lead & 0x07;
      } else {
        return false;
      }
      // Must come before the loop, which reads `length` bytes without looking at the end again.
      if (at + length > text.size()) return false;
      for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80) return false;
        code_point = (code_point << 6) | (byte & 0x3F);
      }
      // For example, ED A0 80 decodes to D800, a surrogate, and E0 80 AF decodes to 2F, below the
      // 800 that three bytes require.
      if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
    }
    at += length;
  }
  return true;
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Nine sources, seven commands and two ways of input make 126 runs.
TEST(ZerlinthcRobustness, InvalidUtf8AndDeepNestingInEveryCommandAndFormat) {
  struct Source {
    std::string_view name;
    std::string text;
  };
  // The NUL bytes are added through a sized std::string, since a literal converted to a string
  // would end at its first NUL. The last three sources nest 100,000 levels, where plain recursion
  // per level would risk exhausting the stack.
  const Source sources[] = {
      {"stray bytes between tokens", "module M {\n  f: \xFF amount \xFE\n  view v { f\x80 }\n}\n"},
      {"overlong and surrogate in a string", "module M { view v { \"\xC0\xAF \xED\xA0\x80\" } }"},
      {"truncated sequence at the end of the file", "module M { f: amount }\n-- \xE2\x82"},
      {"control characters and NUL", "module M {\x1B[31m f: amount " + std::string(2, '\0') + " }\x07"},
      {"only invalid bytes", "\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x28\x8C\xBC\xF8\x88\x80\x80\x80"},
      {"a valid program with invalid bytes in comments",
       "-- \xFF\xFE\nmodule M {\n  f: amount -- \xC0\n  view v returns amount { f } (* \xED\xBF\xBF *)\n}\n"},
      {"100,000 parentheses", "module M { view v { " + repeat("(", 100'000) + "x" + repeat(")", 100'000) + " } }"},
      {"100,000 list types", "module M { f: " + repeat("[", 100'000) + "amount" + repeat("]", 100'000) + " }"},
      {"100,000 blocks", "module M { action a() { " + repeat("{ ", 100'000) + repeat("} ", 100'000) + "} }"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"check"}, {"check", "--format", "json"}, {"lint"}, {"lint", "--format", "json"}, {"tokens"}, {"ast"}, {"ir"},
  };
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "zerlinthc_robustness_test.zl";
  for (const Source& source : sources) {
    {
      // Binary mode keeps the bytes as given, and the enclosing block closes the stream so that
      // the text is on disk before a command opens it. Opening the file again for the next source
      // truncates it.
      std::ofstream file(path, std::ios::binary);
      file << source.text;
    }
    for (const auto& command : commands) {
      for (const bool from_file : {true, false}) {
        std::vector<std::string> args = command;
        args.push_back(from_file ? path.string() : "-");
        SCOPED_TRACE(std::string(source.name) + ": " + ::testing::PrintToString(args));
        // Standard input is left empty when a path is given, so the text reaches the command in
        // one way at a time.
        std::istringstream in(from_file ? std::string() : source.text);
        std::ostringstream out, err;
        const int status = run(args, in, out, err, Environment{});
        EXPECT_TRUE(status == kExitOk || status == kExitErrorsFound) << err.str();
        // Of these commands, those with more than one word are the JSON ones. `tokens`, `ast` and
        // `ir` fall through both branches and are held to their exit status alone.
        if (command.size() > 1) {
          std::istringstream lines(out.str());
          for (std::string line; std::getline(lines, line);) {
            // With exceptions turned off, parse returns a discarded value for a bad line, so the
            // loop goes on to report the others.
            EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
          }
        } else if (command[0] == "check" || command[0] == "lint") {
          EXPECT_TRUE(is_valid_utf8(out.str())) << out.str();
        }
      }
    }
  }
  // The checks above are EXPECTs, which carry on after a failure, so a failed check does not leave
  // the file behind.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zerlinth::cli
