// The analysis and navigation at the edges of what they accept: every construct nested as
// deep as the parser allows, on the main thread and on a server worker thread, and texts
// that are not valid UTF-8.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <future>
#include <random>
#include <nlohmann/json.hpp>
#include <string>

#include "lsp/analysis.h"
#include "lsp/navigation.h"
#include "lsp/protocol.h"
#include "lsp/worker_pool.h"

namespace zerlinth::lsp {
namespace {

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::string module_with(std::string_view body) { return "module M {\n" + std::string(body) + "\n}\n"; }

// One construct nested `depth` levels, in a program the whole pipeline can get through.
struct Nested {
  std::string_view name;
  std::function<std::string(std::size_t depth)> text;
};

const std::vector<Nested>& nested_programs() {
  static const std::vector<Nested> programs = {
      {"parentheses", [](std::size_t d) { return module_with("view v returns amount { " + repeat("(", d) + "1" + repeat(")", d) + " }"); }},
      {"binary operators", [](std::size_t d) { return module_with("view v returns amount { 1" + repeat(" + 1", d) + " }"); }},
      {"prefix operators", [](std::size_t d) { return module_with("view v returns amount { " + repeat("- ", d) + "1 }"); }},
      {"list literals", [](std::size_t d) { return module_with("action a() { let x = " + repeat("[", d) + "1" + repeat("]", d) + " }"); }},
      {"index chains in brackets",
       [](std::size_t d) { return module_with("f: [amount]\nview v returns amount { f" + repeat("[f", d) + "[0" + repeat("]", d) + "] }"); }},
      {"if blocks",
       [](std::size_t d) { return module_with("f: amount\naction a() {\n" + repeat("if f > 0 {\n", d) + "f = 1\n" + repeat("}\n", d) + "}"); }},
      {"list types", [](std::size_t d) { return module_with("f: " + repeat("[", d) + "amount" + repeat("]", d)); }},
      {"map types", [](std::size_t d) { return module_with("f: " + repeat("map<address, ", d) + "amount" + repeat(">", d)); }},
      {"match statements",
       [](std::size_t d) { return module_with("f: amount\naction a() { " + repeat("match f { 1 => ", d) + "f = 2" + repeat(" }", d) + " }"); }},
      {"match expressions",
       [](std::size_t d) { return module_with("f: amount\nview v returns amount { " + repeat("match f { 1 => ", d) + "2" + repeat(", _ => 3 }", d) + " }"); }},
      {"if expressions",
       [](std::size_t d) { return module_with("f: amount\nview v returns amount { " + repeat("if f > 0 { ", d) + "1" + repeat(" } else { 0 }", d) + " }"); }},
      {"lambdas", [](std::size_t d) { return module_with("f: [amount]\nview v returns bool { f.any(" + repeat("x => ", d) + "true) }"); }},
      {"versions", [](std::size_t d) { return module_with(repeat("version 1 { ", d) + repeat("}", d)); }},
  };
  return programs;
}

// Refused by the parser's nesting limits (E031, E032) or by the resolver's and type
// checker's depth limits (E113, E232).
bool has_nesting_error(const std::vector<protocol::Diagnostic>& diagnostics) {
  for (const auto& d : diagnostics) {
    if (d.code == "E031" || d.code == "E032" || d.code == "E113" || d.code == "E232") return true;
  }
  return false;
}

// The deepest nesting of `program` that the front end accepts; every stage after the
// parser then walks a tree of that depth.
std::size_t deepest_accepted(const Nested& program) {
  std::size_t depth = 100;
  while (depth > 0 && has_nesting_error(analyze(program.text(depth)))) --depth;
  return depth;
}

// Runs the analysis and the navigation as the server does; the checks hold on any thread.
void analyze_and_navigate(std::string_view name, const std::string& text) {
  SCOPED_TRACE(name);
  EXPECT_FALSE(has_nesting_error(analyze(text)));
  const auto front = analyze_front_end(text);
  ASSERT_TRUE(front.has_value());
  EXPECT_EQ(collect_symbols(front->file(), text).size(), 1u);
  for (std::uint32_t offset = 0; offset < text.size(); offset += 7) {
    (void)find_definition_at(*front, text, offset);
    (void)find_hover_at(*front, text, offset);
  }
}

struct DeepProgram {
  std::string_view name;
  std::string text;
};

// Each construct at its deepest accepted nesting, which is close to the limit of 96.
const std::vector<DeepProgram>& deepest_programs() {
  static const std::vector<DeepProgram> programs = [] {
    std::vector<DeepProgram> out;
    for (const Nested& program : nested_programs()) {
      const std::size_t depth = deepest_accepted(program);
      EXPECT_GE(depth, 90u) << program.name;
      EXPECT_LT(depth, 100u) << program.name;
      out.push_back({program.name, program.text(depth)});
    }
    return out;
  }();
  return programs;
}

TEST(DeepNesting, DeepestAcceptedOnTheMainThread) {
  for (const DeepProgram& program : deepest_programs()) analyze_and_navigate(program.name, program.text);
}

// The server analyses on its worker pool's threads, whose stacks are the thread default.
TEST(DeepNesting, DeepestAcceptedOnAServerWorkerThread) {
  const std::vector<DeepProgram>& programs = deepest_programs();
  WorkerPool pool(1);
  std::promise<std::size_t> stack_size;
  pool.post([&stack_size] {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &size);
      pthread_attr_destroy(&attributes);
    }
    stack_size.set_value(size);
  });
  RecordProperty("worker_stack_bytes", std::to_string(stack_size.get_future().get()));
  for (const DeepProgram& program : programs) {
    std::promise<void> done;
    pool.post([&program, &done] {
      analyze_and_navigate(program.name, program.text);
      done.set_value();
    });
    done.get_future().wait();
  }
}

TEST(InvalidUtf8, AnalysedAndNavigatedWithRangesInsideTheText) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  const Case cases[] = {
      {"lone continuation byte in an identifier", module_with("f\x80g: amount")},
      {"overlong slash in a string", module_with("view v { \"\xC0\xAF\" }")},
      {"surrogate encoded in UTF-8 in a comment", module_with("-- \xED\xA0\x80\nf: amount")},
      {"0xFF and 0xFE between tokens", module_with("f: \xFF amount \xFE")},
      {"truncated sequence at the end", module_with("f: amount") + "\xE2\x82"},
      {"truncated sequence in a block comment", "(* \xF0\x9F *) module M { view v { 1 } }"},
      {"code point above U+10FFFF", module_with("view v { \"\xF4\x90\x80\x80\" }")},
      {"NUL bytes", module_with("f: amount" + std::string(2, '\0') + "\nview v { f }")},
      {"only invalid bytes", "\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x28\x8C\xBC"},
      {"invalid bytes in every declaration name",
       module_with("f\xFF: amount\nevent E\xFE(a: amount)\naction a\x80() { emit E\xFE(f\xFF) }\nview v\xC1 { f\xFF }")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& text = c.text;
    const auto diagnostics = analyze(text);
    const protocol::Range whole = span_to_range(0, static_cast<std::uint32_t>(text.size()), text);
    for (const auto& d : diagnostics) {
      EXPECT_LE(d.range.start.line, d.range.end.line);
      EXPECT_LE(d.range.end.line, whole.end.line);
    }
    // What the server would publish: repaired, never refused, by the JSON writer.
    const std::string published = protocol::publish_diagnostics_params("file:///x", diagnostics)
                                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_FALSE(nlohmann::json::parse(published, nullptr, false).is_discarded());
    const auto front = analyze_front_end(text);
    if (front) (void)collect_symbols(front->file(), text);
    for (std::uint32_t offset = 0; offset <= text.size(); ++offset) {
      if (front) {
        if (const auto found = find_definition_at(*front, text, offset)) {
          EXPECT_LE(found->first, found->second);
          EXPECT_LE(found->second, text.size());
        }
        (void)find_hover_at(*front, text, offset);
      }
      const protocol::Position position = span_to_range(offset, offset, text).start;
      EXPECT_LE(position_to_byte_offset(text, position.line, position.character), text.size());
    }
  }
}

// The one-pass conversion the analysis publishes with must agree with the conversion of
// single spans everywhere, malformed UTF-8 and line feeds inside sequences included.
TEST(SpansToRanges, AgreesWithSingleSpans) {
  std::mt19937 random(20261215);
  const char alphabet[] = {'a', '\n', '\r', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xF0', '\x9F', '\x98', '\x80', '\xFF'};
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 64, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (int i = 0; i < 20; ++i) {
      const std::uint32_t a = random() % (text.size() + 4), b = random() % (text.size() + 4);
      spans.emplace_back(std::min(a, b), std::max(a, b));
    }
    const std::vector<protocol::Range> ranges = spans_to_ranges(spans, text);
    ASSERT_EQ(ranges.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      SCOPED_TRACE(::testing::PrintToString(text) + " " + std::to_string(spans[i].first) + ".." +
                   std::to_string(spans[i].second));
      EXPECT_EQ(ranges[i], span_to_range(spans[i].first, spans[i].second, text));
    }
  }
}

}  // namespace
}  // namespace zerlinth::lsp
