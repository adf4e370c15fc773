#include "lsp/transport.h"

#include <algorithm>
#include <cctype>

namespace zerlinth::lsp {
namespace {

constexpr std::size_t kMaxHeaderLine = 64 * 1024;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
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

bool FrameReader::read_line(std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  for (;;) {
    const int c = input_.sbumpc();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '\n') break;
    if (line.size() < kMaxHeaderLine) {
      line.push_back(static_cast<char>(c));
    } else {
      too_long = true;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

FrameStatus FrameReader::read(std::string& body) {
  std::size_t length = std::string_view::npos;
  bool malformed = false;
  bool any_header = false;
  std::string line;
  for (;;) {
    bool too_long = false;
    if (!read_line(line, too_long)) return FrameStatus::End;
    if (line.empty() && !too_long) {
      // Stray blank lines between frames are skipped; a blank line ends a header block.
      if (!any_header) continue;
      break;
    }
    any_header = true;
    const std::size_t colon = line.find(':');
    if (too_long || colon == std::string::npos) {
      malformed = true;
      continue;
    }
    const std::string_view name = trim(std::string_view(line).substr(0, colon));
    if (equals_ignoring_case(name, "Content-Length")) {
      length = parse_length(std::string_view(line).substr(colon + 1));
      if (length == std::string_view::npos || length > kMaxBody) malformed = true;
    }
  }
  if (malformed || length == std::string_view::npos) return FrameStatus::Malformed;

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
