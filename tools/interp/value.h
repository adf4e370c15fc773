#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tools/interp/word.h"

namespace zerlinth::interp {

// The bytes of a text (UTF-8), a byte string or a `pq_key`.
using Bytes = std::vector<std::uint8_t>;

// A value of the program: a word, or a text or byte string held whole. Two values are equal
// when they are the same word, or byte strings of the same length and bytes.
using Value = std::variant<Word, Bytes>;

inline const Bytes* bytes_of(const Value& v) { return std::get_if<Bytes>(&v); }

inline void append_word(Bytes& out, const Word& w) {
  auto b = w.bytes();
  out.insert(out.end(), b.begin(), b.end());
}

// The bytes followed by zeros up to a multiple of 32.
inline void append_padded(Bytes& out, const Bytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.resize(out.size() + (32 - bytes.size() % 32) % 32, 0);
}

// The standard ABI encoding of a tuple: a word is its head; a byte string's head is the offset
// of its tail from the first head, and its tail is its length word and its bytes, padded.
inline Bytes abi_tuple(const std::vector<Value>& values) {
  Bytes head, tail;
  const std::size_t heads = 32 * values.size();
  for (const Value& v : values) {
    if (const Bytes* b = bytes_of(v)) {
      append_word(head, Word::of(heads + tail.size()));
      append_word(tail, Word::of(b->size()));
      append_padded(tail, *b);
    } else {
      append_word(head, std::get<Word>(v));
    }
  }
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Keccak-256 of the operands joined: a byte string's exact bytes, 32 bytes for a word.
inline Word keccak_values(const std::vector<Value>& values) {
  std::string data;
  for (const Value& v : values) {
    if (const Bytes* b = bytes_of(v)) {
      data.append(b->begin(), b->end());
    } else {
      auto w = std::get<Word>(v).bytes();
      data.append(w.begin(), w.end());
    }
  }
  Hash256 h = keccak256(std::string_view(data));
  return Word::from_bytes(h.data(), h.size());
}

}  // namespace zerlinth::interp
