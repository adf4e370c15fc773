/*
 * Converts between built-in values and their source words, and reads a binding's declaration id or
 * printable form. One array serves both directions of the word conversion: the value's number is
 * the index, and a search returns the index it stopped at. The binding functions visit the variant
 * with one case per alternative, so adding an alternative means extending both of them before the
 * code compiles.
 */
#include "resolver/binding.h"

#include <array>

#include "support/overloaded.h"

namespace zerlinth::resolver {
namespace {

// Indexed by the built-in value number; 16 has no name.
constexpr std::array<std::string_view, 23> kBuiltinValueNames = {
    "caller",        "now",         "current_block", "block",    "msg",       "deployer",
    "this",          "zero_address", "owner",        "this_chain", "other_chain", "phase",
    "proof_payload", "opens_at",    "closes_at",     "opened_at", "",          "parties",
    "guardians",     "admin",       "holders",       "tally",    "posts",
};
// These checks catch an entry added or dropped ahead of the tested positions. Without the empty
// slot at 16, for example, "parties" would move to 16 and index 17 would read "guardians", failing
// the second check.
static_assert(kBuiltinValueNames[static_cast<std::size_t>(BuiltinValueKind::Owner)] == "owner");
static_assert(kBuiltinValueNames[static_cast<std::size_t>(BuiltinValueKind::Parties)] == "parties");
static_assert(kBuiltinValueNames[static_cast<std::size_t>(BuiltinValueKind::Posts)] == "posts");

std::string number(std::uint32_t n) { return std::to_string(n); }

}  // namespace

std::string_view builtin_value_name(BuiltinValueKind value) {
  const auto n = static_cast<std::size_t>(value);
  // A number past the end gives an empty view, the same result as the unnamed 16, so callers
  // cannot tell the two apart. Other views point at string literals and stay valid for the whole
  // run.
  return n < kBuiltinValueNames.size() ? kBuiltinValueNames[n] : std::string_view{};
}

std::optional<BuiltinValueKind> builtin_value_named(std::string_view word) {
  // An empty word would otherwise match the blank slot and return 16, which has no enumerator.
  if (word.empty()) return std::nullopt;
  for (std::size_t n = 0; n < kBuiltinValueNames.size(); ++n) {
    // The position found is the value's number, so "parties" stops at 17 and gives `Parties`.
    if (kBuiltinValueNames[n] == word) return static_cast<BuiltinValueKind>(n);
  }
  return std::nullopt;
}

// Gives nothing for a `Local`, although it carries an id: that is a LocalId, which counts in a
// different list from declarations.
std::optional<DeclId> Binding::decl_id() const {
  using B = Binding;
  using Result = std::optional<DeclId>;
  // Each case names `Result` as its return type because std::visit needs one common type, and a
  // plain id and `std::nullopt` would differ.
  return std::visit(Overloaded{
                        [](B::Field b) -> Result { return b.id; },
                        [](B::Struct b) -> Result { return b.id; },
                        [](B::Credential b) -> Result { return b.id; },
                        [](B::Error b) -> Result { return b.id; },
                        [](B::Event b) -> Result { return b.id; },
                        [](B::Action b) -> Result { return b.id; },
                        [](B::View b) -> Result { return b.id; },
                        [](B::Reveal b) -> Result { return b.id; },
                        [](B::SelectiveDisclosure b) -> Result { return b.id; },
                        [](B::Local) -> Result { return std::nullopt; },
                        [](B::BuiltinValue) -> Result { return std::nullopt; },
                        [](B::Predicate) -> Result { return std::nullopt; },
                        [](B::StdlibModule) -> Result { return std::nullopt; },
                        [](B::StdlibFn) -> Result { return std::nullopt; },
                        [](B::ExternalContract b) -> Result { return b.id; },
                        [](B::Unresolved) -> Result { return std::nullopt; },
                    },
                    value);
}

std::string to_string(const Binding& binding) {
  using B = Binding;
  // All cases must yield std::string, which is why the constant "Unresolved" is wrapped
  // explicitly.
  return std::visit(
      Overloaded{
          [](B::Field b) { return "Field(" + number(b.id.index) + ")"; },
          [](B::Struct b) { return "Struct(" + number(b.id.index) + ")"; },
          [](B::Credential b) { return "Credential(" + number(b.id.index) + ")"; },
          [](B::Error b) { return "Error(" + number(b.id.index) + ")"; },
          [](B::Event b) { return "Event(" + number(b.id.index) + ")"; },
          [](B::Action b) { return "Action(" + number(b.id.index) + ")"; },
          [](B::View b) { return "View(" + number(b.id.index) + ")"; },
          [](B::Reveal b) { return "Reveal(" + number(b.id.index) + ")"; },
          [](B::SelectiveDisclosure b) { return "SelectiveDisclosure(" + number(b.id.index) + ")"; },
          [](B::Local b) { return "Local(" + number(b.id.index) + ")"; },
          [](B::BuiltinValue b) {
            // The view is copied into a string so that it can be joined with the literals; a value
            // without a name prints as "BuiltinValue()".
            return "BuiltinValue(" + std::string(builtin_value_name(b.value)) + ")";
          },
          [](B::Predicate b) { return "Predicate(" + std::string(b.predicate.name()) + ")"; },
          [](B::StdlibModule b) { return "StdlibModule(" + std::string(stdlib_module_name(b.module)) + ")"; },
          [](B::StdlibFn b) { return "StdlibFn(" + std::string(stdlib_fn_name(b.function)) + ")"; },
          [](B::ExternalContract b) { return "ExternalContract(" + number(b.id.index) + ")"; },
          [](B::Unresolved) { return std::string("Unresolved"); },
      },
      binding.value);
}

// The text is built first and written as one string, so a field width set on the stream applies to
// the whole of it.
std::ostream& operator<<(std::ostream& out, const Binding& binding) { return out << to_string(binding); }

}  // namespace zerlinth::resolver
