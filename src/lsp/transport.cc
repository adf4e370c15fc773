#include "lsp/transport.h"

#include <algorithm>
#include <cctype>

namespace zerlinth::lsp {
namespace {

constexpr std::size_t kMaxHeaderLine = 64 * 1024;
constexpr std::string_view kLengthHeader = "content-length:";

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Where `Content-Length:` (in any case) starts in `line`, or npos.
std::size_t find_length_header(std::string_view line) {
  const auto it = std::search(line.begin(), line.end(), kLengthHeader.begin(), kLengthHeader.end(),
                              [](char x, char y) { return lower(x) == y; });
  return it == line.end() ? std::string_view::npos : static_cast<std::size_t>(it - line.begin());
}

// The body length a Content-Length value names, or npos when it is not a plain number.
std::size_t parse_length(std::string_view value) {
  value = trim(value);
  if (value.empty() || value.size() > 12) return std::string_view::npos;
  std::size_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::string_view::npos;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length;
}

}  // namespace

bool FrameReader::skip_to_length_header() {
  // "content-length:" repeats no prefix of itself, so on a mismatch the match restarts
  // at this byte.
  std::size_t matched = 0;
  while (matched < kLengthHeader.size()) {
    const int c = input_.sbumpc();
    if (c == std::char_traits<char>::eof()) return false;
    const char byte = lower(static_cast<char>(c));
    if (byte == kLengthHeader[matched]) {
      ++matched;
    } else {
      matched = byte == kLengthHeader[0] ? 1 : 0;
    }
  }
  return true;
}

bool FrameReader::read_line(std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  for (;;) {
    const int c = input_.sbumpc();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
    // The rest of an endless line is left for the search of the next frame.
    if (line.size() >= kMaxHeaderLine) {
      too_long = true;
      return true;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

FrameStatus FrameReader::read(std::string& body) {
  // Whatever precedes the length header (other headers, stray blank lines, the rest of a
  // malformed frame) is skipped.
  if (!skip_to_length_header()) return FrameStatus::End;
  std::string line;
  bool too_long = false;
  if (!read_line(line, too_long)) return FrameStatus::End;
  std::size_t length = too_long ? std::string_view::npos : parse_length(line);
  for (;;) {
    if (length == std::string_view::npos || length > kMaxBody) return FrameStatus::Malformed;
    if (!read_line(line, too_long)) return FrameStatus::End;
    if (too_long) return FrameStatus::Malformed;
    if (line.empty()) break;
    // A frame that starts inside this header block (after a line that lost its line
    // break) replaces the one that began before it.
    if (const std::size_t at = find_length_header(line); at != std::string_view::npos) {
      length = parse_length(std::string_view(line).substr(at + kLengthHeader.size()));
    }
  }

  body.clear();
  // Grow as bytes arrive, so a large announced length costs nothing until it is sent.
  constexpr std::size_t kChunk = 64 * 1024;
  while (body.size() < length) {
    const std::size_t want = std::min(kChunk, length - body.size());
    const std::size_t old_size = body.size();
    body.resize(old_size + want);
    const std::streamsize got = input_.sgetn(body.data() + old_size, static_cast<std::streamsize>(want));
    body.resize(old_size + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
    if (static_cast<std::size_t>(got) < want) return FrameStatus::End;
  }
  return FrameStatus::Message;
}

bool FrameWriter::write(std::string_view body) {
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::lock_guard<std::mutex> lock(mutex_);
  output_.write(header.data(), static_cast<std::streamsize>(header.size()));
  output_.write(body.data(), static_cast<std::streamsize>(body.size()));
  output_.flush();
  return static_cast<bool>(output_);
}

}  // namespace zerlinth::lsp
