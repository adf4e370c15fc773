/*
 * Renders a constant as debug text by visiting its variant with one lambda per alternative, so a
 * new alternative does not compile until it has a lambda here.
 */
#include "ir/instr.h"

#include "support/overloaded.h"
#include "support/hex.h"

namespace zerlinth::ir {
namespace {

// Takes a pointer and a size so that the vector of `Hex` and the fixed arrays of `Address` and
// `Hash` can share it.
std::string hex_digits(const std::uint8_t* bytes, std::size_t size) { return "0x" + hex_string({bytes, size}); }

}  // namespace

std::string IrConstant::debug() const {
  return std::visit(
      Overloaded{
          [](const Integer& c) { return "Integer(" + u128_to_string(c.value) + ")"; },
          [](const Text& c) {
            std::string out = "Text(\"";
            for (char ch : c.value) {
              // Quotes and backslashes gain a backslash, so a"b prints as Text("a\"b"). A newline
              // becomes two characters; other control characters pass through unchanged.
              if (ch == '"' || ch == '\\') out += '\\';
              if (ch == '\n') {
                out += "\\n";
                continue;
              }
              out += ch;
            }
            return out + "\")";
          },
          [](const Hex& c) { return "Hex(" + hex_digits(c.bytes.data(), c.bytes.size()) + ")"; },
          [](const Bool& c) { return std::string(c.value ? "Bool(true)" : "Bool(false)"); },
          [](const Duration& c) {
            return "Duration(" + std::to_string(c.n) + " " + std::string(zerlinth::to_string(c.unit)) + ")";
          },
          [](const Address& c) { return "Address(" + hex_digits(c.bytes.data(), c.bytes.size()) + ")"; },
          [](const Hash& c) { return "Hash(" + hex_digits(c.bytes.data(), c.bytes.size()) + ")"; },
          [](const ZeroAddress&) { return std::string("ZeroAddress"); },
      },
      node);
}

}  // namespace zerlinth::ir
