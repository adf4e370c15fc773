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
  Malformed,  // a header block without a usable Content-Length; its bytes were skipped
  End,        // the input ended (possibly inside a frame)
};

// Reads `Content-Length`-framed bodies from a byte stream.
class FrameReader {
 public:
  explicit FrameReader(std::istream& input) : input_(*input.rdbuf()) {}

  // Reads the next frame into `body`.
  FrameStatus read(std::string& body);

  // Bodies larger than this are refused as malformed instead of being buffered.
  static constexpr std::size_t kMaxBody = std::size_t{1} << 30;

 private:
  // Reads one header line without its line ending; false at the end of input.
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
