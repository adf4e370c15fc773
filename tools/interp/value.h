#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "tools/interp/word.h"

namespace zerlinth::interp {

// The bytes of a text (UTF-8), a byte string or a `pq_key`.
using Bytes = std::vector<std::uint8_t>;

struct Shape;
struct Composite;

// A value of the program: a word, a text or byte string held whole, or a struct or list held
// whole (a copy: nothing it holds refers to storage). Two words or byte strings are equal
// when they are the same word, or byte strings of the same length and bytes.
using Value = std::variant<Word, Bytes, std::shared_ptr<const Composite>>;

// A struct's members in declaration order, or a list's elements. `shape` is the struct's or
// list's shape, null for a list literal (whose element type the place it goes to decides).
// Never changed once built: writing a member builds a new one.
struct Composite {
  const Shape* shape = nullptr;
  std::vector<Value> items;
};

inline const Bytes* bytes_of(const Value& v) { return std::get_if<Bytes>(&v); }
inline const Composite* composite_of(const Value& v) {
  const auto* c = std::get_if<std::shared_ptr<const Composite>>(&v);
  return c ? c->get() : nullptr;
}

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
    } else if (const Word* w = std::get_if<Word>(&v)) {
      append_word(head, *w);
    } else {
      throw std::invalid_argument("a struct or list where a word or byte string is expected");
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
    } else if (const Word* word = std::get_if<Word>(&v)) {
      auto w = word->bytes();
      data.append(w.begin(), w.end());
    } else {
      throw std::invalid_argument("a struct or list hashed");
    }
  }
  Hash256 h = keccak256(std::string_view(data));
  return Word::from_bytes(h.data(), h.size());
}

}  // namespace zerlinth::interp
