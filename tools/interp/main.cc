// zerlinth-interp PROGRAM.zl CALLS.json
//
// Runs a program's calls on the reference interpreter and prints what a caller sees, as JSON:
//   {"deploy": OUTCOME, "calls": [OUTCOME, ...]}
// where OUTCOME is {"status": "success" | "revert", "return": HEX, "revert": HEX,
// "logs": [{"topics": [WORD...], "data": HEX}], "storage": {SLOT: WORD}}. The calls file is
//   {"deployer": WORD, "time": WORD, "calls": [{"function": NAME, "args": [ARG...],
//    "caller": WORD, "time": WORD}]}
// with words as 0x-hex or decimal text. An ARG is a WORD for a parameter of a word type, and
// {"bytes": HEX} for a `text`, `bytes` or `pq_key` parameter: HEX is "0x" and two hex digits
// per byte of the value (a text's UTF-8 bytes), "0x" alone for the empty one; a struct
// parameter is the array of its members' ARGs, a list parameter the array of its elements'; a
// choice parameter is a WORD, its variant's number. Exit status: 0 run, 1 the program does not compile
// (the diagnostics on stderr), 2 a form the interpreter does not model (named on stderr),
// 3 bad usage or input.
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lexer/transform.h"
#include "parser/parser.h"
#include "privacy/analyzer.h"
#include "resolver/resolver.h"
#include "tools/interp/machine.h"
#include "types/checker.h"

namespace {

using namespace zerlinth;
using interp::Word;

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "0x";
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Word word_of(const nlohmann::json& j) {
  if (!j.is_string()) throw std::runtime_error("a word must be given as text");
  auto w = Word::parse(j.get<std::string>());
  if (!w) throw std::runtime_error("not a 256-bit word: " + j.get<std::string>());
  return *w;
}

std::vector<std::uint8_t> bytes_from_hex(const nlohmann::json& j) {
  const std::string text = j.is_string() ? j.get<std::string>() : "";
  if (!text.starts_with("0x") || text.size() % 2 != 0) throw std::runtime_error("bytes must be given as 0x-hex text");
  auto digit = [&](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error("not hex: " + text);
  };
  std::vector<std::uint8_t> out;
  for (std::size_t k = 2; k < text.size(); k += 2) out.push_back(static_cast<std::uint8_t>(digit(text[k]) * 16 + digit(text[k + 1])));
  return out;
}

// One argument: a word, {"bytes": HEX}, or an array of arguments for a struct's members or a
// list's elements.
interp::Value argument_of(const nlohmann::json& j, int depth = 0) {
  if (depth > 32) throw std::runtime_error("arguments nested more than 32 deep");
  if (j.is_object()) return bytes_from_hex(j.at("bytes"));
  if (j.is_array()) {
    interp::Composite c;
    for (const nlohmann::json& item : j) c.items.push_back(argument_of(item, depth + 1));
    return std::make_shared<const interp::Composite>(std::move(c));
  }
  return word_of(j);
}

nlohmann::json to_json(const interp::Outcome& o) {
  nlohmann::json out;
  out["status"] = o.success ? "success" : "revert";
  out["return"] = hex_bytes(o.return_data);
  out["revert"] = hex_bytes(o.revert_data);
  out["logs"] = nlohmann::json::array();
  for (const interp::Log& log : o.logs) {
    nlohmann::json topics = nlohmann::json::array();
    for (const Word& t : log.topics) topics.push_back(t.hex());
    out["logs"].push_back({{"topics", topics}, {"data", hex_bytes(log.data)}});
  }
  out["storage"] = nlohmann::json::object();
  for (const auto& [slot, value] : o.storage) out["storage"][slot.hex()] = value.hex();
  return out;
}

// The checked syntax tree and its types.
struct Checked {
  parser::File file;
  types::TypeTable types;
};

// The checked syntax tree, or the diagnostics of the first stage that reported an error.
std::optional<Checked> check(const std::string& text) {
  const diag::SourceId source{0};
  auto print = [](const std::vector<diag::Diagnostic>& ds) {
    bool error = false;
    for (const diag::Diagnostic& d : ds) {
      if (!d.is_error()) continue;
      error = true;
      std::cerr << "error[E" << d.code.value << "]: " << d.message << " at " << d.span.start << "\n";
    }
    return error;
  };
  auto [tokens, lexical] = lexer::tokenize(text, source);
  if (print(lexical)) return std::nullopt;
  auto [file, syntax] = parser::parse(std::move(tokens), source);
  if (print(syntax) || !file) return std::nullopt;
  auto [resolved, names] = resolver::resolve(std::move(*file), source);
  if (print(names)) return std::nullopt;
  types::TypedFile typed = types::typecheck(std::move(resolved));
  if (print(typed.diagnostics)) return std::nullopt;
  privacy::PrivacyCheckedFile checked = privacy::analyze_privacy(std::move(typed));
  if (print(checked.own_diagnostics())) return std::nullopt;
  return Checked{std::move(checked.typed.resolved.file), std::move(checked.typed.types)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zerlinth-interp PROGRAM.zl CALLS.json\n";
    return 3;
  }
  std::ifstream program_in(argv[1]);
  std::ifstream calls_in(argv[2]);
  if (!program_in || !calls_in) {
    std::cerr << "zerlinth-interp: cannot read the input files\n";
    return 3;
  }
  std::stringstream text;
  text << program_in.rdbuf();
  nlohmann::json request;
  try {
    request = nlohmann::json::parse(calls_in);
  } catch (const std::exception& e) {
    std::cerr << "zerlinth-interp: " << e.what() << "\n";
    return 3;
  }
  std::optional<Checked> checked = check(text.str());
  if (!checked) return 1;
  try {
    interp::Machine machine(checked->file, checked->types);
    nlohmann::json out;
    out["deploy"] = to_json(machine.deploy(word_of(request.at("deployer")), word_of(request.at("time"))));
    out["calls"] = nlohmann::json::array();
    for (const nlohmann::json& c : request.at("calls")) {
      interp::Call call;
      call.function = c.at("function").get<std::string>();
      for (const nlohmann::json& a : c.at("args")) call.args.push_back(argument_of(a));
      call.caller = word_of(c.at("caller"));
      call.time = word_of(c.at("time"));
      out["calls"].push_back(to_json(machine.run(call)));
    }
    std::cout << out.dump() << "\n";
  } catch (const interp::Unsupported& u) {
    std::cerr << "zerlinth-interp: not modelled: " << u.what << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "zerlinth-interp: " << e.what() << "\n";
    return 3;
  }
  return 0;
}
