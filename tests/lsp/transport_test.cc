#include "lsp/transport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zerlinth::lsp {
namespace {

std::vector<std::pair<FrameStatus, std::string>> read_all(const std::string& bytes) {
  std::istringstream input(bytes);
  FrameReader reader(input);
  std::vector<std::pair<FrameStatus, std::string>> out;
  std::string body;
  for (;;) {
    const FrameStatus status = reader.read(body);
    out.emplace_back(status, status == FrameStatus::Message ? body : "");
    if (status == FrameStatus::End) return out;
  }
}

TEST(FrameReader, Frames) {
  using F = FrameStatus;
  struct Case {
    std::string_view name;
    std::string bytes;
    std::vector<std::pair<FrameStatus, std::string>> frames;
  };
  const Case cases[] = {
      {"two frames", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {{F::Message, "{}"}, {F::Message, "[1]"}, {F::End, ""}}},
      {"other headers and any case", "content-length: 2\r\nContent-Type: x\r\n\r\n{}", {{F::Message, "{}"}, {F::End, ""}}},
      {"no length", "Content-Type: x\r\n\r\nContent-Length: 1\r\n\r\n1", {{F::Malformed, ""}, {F::Message, "1"}, {F::End, ""}}},
      {"bad length", "Content-Length: x1\r\n\r\n", {{F::Malformed, ""}, {F::End, ""}}},
      {"header without colon", "garbage\r\n\r\nContent-Length: 1\r\n\r\n1", {{F::Malformed, ""}, {F::Message, "1"}, {F::End, ""}}},
      {"body cut short", "Content-Length: 10\r\n\r\n{}", {{F::End, ""}}},
      {"huge length refused", "Content-Length: 999999999999\r\n\r\n", {{F::Malformed, ""}, {F::End, ""}}},
      {"bare line feeds", "Content-Length: 2\n\n{}", {{F::Message, "{}"}, {F::End, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.bytes), c.frames);
  }
}

TEST(FrameWriter, WritesWhatTheReaderReads) {
  std::ostringstream output;
  FrameWriter writer(output);
  EXPECT_TRUE(writer.write("{\"a\":\"\xC3\xA9\"}"));
  EXPECT_EQ(output.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}");
  EXPECT_EQ(read_all(output.str()).front().second, "{\"a\":\"\xC3\xA9\"}");
}

}  // namespace
}  // namespace zerlinth::lsp
