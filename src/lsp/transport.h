#pragma once

#include <cstddef>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace zerlinth::lsp {

// What one read of the framing layer gave.
enum class FrameStatus {
  Message,    // a complete body
  Malformed,  // a Content-Length header without a usable value, or a header line too long
  End,        // the input ended (possibly inside a frame)
};

// Reads `Content-Length`-framed bodies from a byte stream. A frame starts at the next
// `Content-Length:` (in any case) wherever it stands, so that after a malformed frame, a
// header block without a length or stray bytes, the reader finds the next valid frame.
class FrameReader {
 public:
  explicit FrameReader(std::istream& input) : input_(*input.rdbuf()) {}

  // Reads the next frame into `body`.
  FrameStatus read(std::string& body);

  // Bodies larger than this are refused as malformed instead of being buffered.
  static constexpr std::size_t kMaxBody = std::size_t{256} << 20;

 private:
  // Consumes bytes up to and including the next `Content-Length:`; false at the end of input.
  bool skip_to_length_header();

  // Reads the rest of one header line without its line ending; false at the end of input.
  // A line longer than the limit stops there with `too_long` set.
  bool read_line(std::string& line, bool& too_long);

  std::streambuf& input_;
};

// Writes framed bodies; one writer serialises every outgoing message.
class FrameWriter {
 public:
  explicit FrameWriter(std::ostream& output) : output_(output) {}

  // Writes one frame and flushes it; false when the output is closed.
  bool write(std::string_view body);

 private:
  std::mutex mutex_;
  std::ostream& output_;
};

}  // namespace zerlinth::lsp
