/*
 * Runs byte strings through a FrameReader over an in-memory stream and compares the full sequence
 * of statuses and bodies with what a table expects. `read_all` does the driving and stops at
 * `End`, so an expected list closes with an `End` entry. One table covers single inputs; the other
 * puts a valid frame behind damaged bytes and checks that the reader still gets to it. The writer
 * is checked first against exact bytes and then by feeding its output back to the reader.
 */
#include "lsp/transport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zerlinth::lsp {
namespace {

// `End` is the only way out of the loop, so a reader that kept giving another status at the end of
// the input would hang the test instead of failing it.
std::vector<std::pair<FrameStatus, std::string>> read_all(const std::string& bytes) {
  std::istringstream input(bytes);
  FrameReader reader(input);
  std::vector<std::pair<FrameStatus, std::string>> out;
  std::string body;
  for (;;) {
    const FrameStatus status = reader.read(body);
    // One `body` string serves all the reads, so its content is recorded only for `Message`. What
    // the reader leaves in it under another status is not compared.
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
  // A body shorter than its announced length counts as the end of the input, not as malformed: 10
  // bytes announced and 2 present give just `End`. A refused length gives `Malformed` and reading
  // goes on.
  const Case cases[] = {
      {"two frames", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {{F::Message, "{}"}, {F::Message, "[1]"}, {F::End, ""}}},
      {"other headers and any case", "content-length: 2\r\nContent-Type: x\r\n\r\n{}", {{F::Message, "{}"}, {F::End, ""}}},
      {"a header before the length", "Content-Type: x\r\nCONTENT-LENGTH:1\r\n\r\n1", {{F::Message, "1"}, {F::End, ""}}},
      {"bad length", "Content-Length: x1\r\n\r\n", {{F::Malformed, ""}, {F::End, ""}}},
      {"body cut short", "Content-Length: 10\r\n\r\n{}", {{F::End, ""}}},
      {"huge length refused", "Content-Length: 999999999999\r\n\r\n", {{F::Malformed, ""}, {F::End, ""}}},
      {"bare line feeds", "Content-Length: 2\n\n{}", {{F::Message, "{}"}, {F::End, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.bytes), c.frames);
  }
}

// After any malformed header block and the body sent with it, the next frame is read,
// wherever its `Content-Length:` starts.
TEST(FrameReader, FindsTheNextFrameAfterAMalformedOne) {
  using F = FrameStatus;
  const std::string next = "Content-Length: 1\r\n\r\n1";
  struct Case {
    std::string_view name;
    std::string bytes;
    // False means the damaged bytes are skipped without a status of their own, so the list is just
    // the `1` message and `End`.
    bool reported_malformed;
  };
  const Case cases[] = {
      {"a length that is not a number", "Content-Length: abc\r\n\r\n{}", true},
      {"a header block without a length", "Content-Type: x\r\n\r\n{}", false},
      {"a header line without a colon", "garbage\r\n\r\n{}", false},
      {"twenty digits", "Content-Length: 99999999999999999999\r\n\r\n{}", true},
      {"just above the largest body", "Content-Length: 268435457\r\n\r\n{}", true},
      {"a negative length", "Content-Length: -5\r\n\r\n{}", true},
      {"the next frame in the malformed block", "Content-Length: abc\r\n{}", true},
      {"a frame announced inside a header block replaces it", "Content-Length: 50\r\n{}", false},
      {"an endless header line", "X-Long: " + std::string(200'000, 'a'), false},
      {"an endless length line", "Content-Length: 1" + std::string(200'000, ' ') + "\r\n\r\n{}", true},
      {"a body of stray bytes", std::string(100'000, 'b') + "\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<FrameStatus, std::string>> expected;
    if (c.reported_malformed) expected.emplace_back(F::Malformed, "");
    expected.emplace_back(F::Message, "1");
    expected.emplace_back(F::End, "");
    // `next` is glued directly to the row's bytes, so its header may start in the middle of a
    // line, as in `{}Content-Length: 1`. In the row that announces 50 bytes, the length 1 must
    // win.
    EXPECT_EQ(read_all(c.bytes + next), expected);
  }
}

TEST(FrameWriter, WritesWhatTheReaderReads) {
  std::ostringstream output;
  FrameWriter writer(output);
  EXPECT_TRUE(writer.write("{\"a\":\"\xC3\xA9\"}"));
  // The length counts bytes, not characters: the text has 9 characters, but the accented letter
  // takes two bytes in UTF-8, which gives 10.
  EXPECT_EQ(output.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}");
  EXPECT_EQ(read_all(output.str()).front().second, "{\"a\":\"\xC3\xA9\"}");
}

}  // namespace
}  // namespace zerlinth::lsp
