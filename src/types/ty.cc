/*
 * Renders semantic types as diagnostic text and reduces them to coarser shapes. Both jobs visit
 * the variant in a type's shared node and recurse into the types it holds. Rendering resolves
 * struct, credential and choice ids through the table it is given. Erasing leaves existing nodes
 * unchanged and returns either the same handle or a newly built type. The last step of the
 * header's handle counting, freeing a node, is here too.
 */
#include "types/ty.h"

#include "support/fill.h"
#include "support/hex.h"
#include "support/overloaded.h"
#include "types/table.h"

namespace zerlinth::types {
namespace {

// The debug form of a text: double-quoted, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // The cast keeps bytes from 0x80 up out of this branch: where char is signed they are
        // negative and would count as below 0x20, which would break up UTF-8 text.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (static_cast<unsigned char>(c) >= 0x10) out += hex_digit(static_cast<unsigned char>(c) >> 4);
          out += hex_digit(static_cast<unsigned char>(c));
          out += "}";
        } else {
          out += c;
        }
    }
  }
  out += "\"";
  return out;
}

std::string choice_variants(const std::vector<std::string>& variants) {
  std::string out = "[";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i != 0) out += ", ";
    out += quoted(variants[i]);
  }
  out += "]";
  return out;
}

}  // namespace

std::string_view to_string(Ordering ordering) { return ordering == Ordering::Max ? "Max" : "Min"; }

std::string_view to_string(Namespace ns) { return ns == Namespace::Msg ? "Msg" : "Block"; }

std::string_view to_string(StdlibModuleTag tag) { return stdlib_module_name(tag); }

std::string to_string(StructId id) { return "StructId(" + std::to_string(id.index) + ")"; }
std::string to_string(CredentialId id) { return "CredentialId(" + std::to_string(id.index) + ")"; }
std::string to_string(ChoiceTypeId id) { return "ChoiceTypeId(" + std::to_string(id.index) + ")"; }

// Reached from release when the last handle goes. Deleting the node destroys the Ty members inside
// it, which release their own nodes in turn, so freeing a list can free its element type.
void Ty::destroy(const Rep* rep) noexcept { delete rep; }

std::string Ty::render(const TypeTable& table) const {
  return std::visit(
      Overloaded{
          [](const Amount&) -> std::string { return "amount"; },
          [](const Time&) -> std::string { return "time"; },
          [](const Duration&) -> std::string { return "duration"; },
          [](const Hash&) -> std::string { return "hash"; },
          [](const Text&) -> std::string { return "text"; },
          [](const Address&) -> std::string { return "address"; },
          [](const Bool&) -> std::string { return "bool"; },
          [](const Bytes&) -> std::string { return "bytes"; },
          [](const PqKey&) -> std::string { return "pq_key"; },
          [&](const Choice& c) -> std::string {
            // An id past the end of the table is printed as its number instead of being looked up,
            // so rendering works with an empty table: index 0 then gives "choice#0". Structs and
            // credentials follow the same rule.
            if (c.id.index < table.choices.size()) {
              return "choice " + choice_variants(table.choices[c.id.index].variants);
            }
            return "choice#" + std::to_string(c.id.index);
          },
          [&](const Struct& s) -> std::string {
            if (s.id.index < table.structs.size()) return fill("struct `{}`", {table.structs[s.id.index].name});
            return "struct#" + std::to_string(s.id.index);
          },
          [&](const Credential& c) -> std::string {
            if (c.id.index < table.credentials.size()) {
              return fill("credential `{}`", {table.credentials[c.id.index].name});
            }
            return "credential#" + std::to_string(c.id.index);
          },
          [&](const Ciphertext& c) -> std::string { return fill("ciphertext<{}>", {c.inner.render(table)}); },
          [&](const List& l) -> std::string { return fill("[{}]", {l.element.render(table)}); },
          [&](const Map& m) -> std::string {
            return fill("map<{}, {}>", {m.key.render(table), m.value.render(table)});
          },
          [&](const PriorityQueue& q) -> std::string {
            return fill("priority_queue<{}, {}, {}>",
                        {q.key.render(table), q.value.render(table), to_string(q.ordering)});
          },
          [](const Shares& s) -> std::string {
            // The type of the parties is not printed, so two shares types that differ only there
            // are unequal yet render alike.
            return fill("shares({} of {} among ...)", {std::to_string(s.n), std::to_string(s.k)});
          },
          [&](const Fn& f) -> std::string {
            std::string params;
            for (std::size_t i = 0; i < f.params.size(); ++i) {
              if (i != 0) params += ", ";
              params += f.params[i].render(table);
            }
            return fill("({}) -> {}", {params, f.ret.render(table)});
          },
          [](const StdlibModule& m) -> std::string { return fill("stdlib::{}", {to_string(m.tag)}); },
          [](const Namespace& n) -> std::string { return fill("<{}>", {to_string(n.which)}); },
          [](const Unit&) -> std::string { return "()"; },
          [](const Unknown&) -> std::string { return "<unknown>"; },
      },
      node());
}

// Looks at the outermost node only: ciphertext<amount> comes back as it is, but
// [ciphertext<amount>] becomes ciphertext<[ciphertext<amount>]>.
Ty Ty::wrap_ciphertext(Ty ty) {
  if (ty.is_ciphertext()) return ty;
  return ciphertext(std::move(ty));
}

namespace {

// Alternatives without a handler of their own reach the generic one and keep their node. That
// includes functions, whose parameters and result are not searched. Lists, maps and ciphertexts
// are rebuilt even if nothing inside changed; the result still compares equal because equality is
// structural. A map from text to a struct becomes map<text, <unknown>>.
Ty erase(const Ty& ty, bool keep_choices) {
  // Types nest only as deep as the parser allows, so plain recursion is bounded.
  return std::visit(Overloaded{
                        [&](const Ty::Choice&) { return keep_choices ? ty : Ty::unknown(); },
                        [](const Ty::Struct&) { return Ty::unknown(); },
                        [](const Ty::Credential&) { return Ty::unknown(); },
                        [](const Ty::PriorityQueue&) { return Ty::unknown(); },
                        [](const Ty::Shares&) { return Ty::unknown(); },
                        [&](const Ty::Ciphertext& c) { return Ty::ciphertext(erase(c.inner, keep_choices)); },
                        [&](const Ty::List& l) { return Ty::list(erase(l.element, keep_choices)); },
                        [&](const Ty::Map& m) {
                          return Ty::map(erase(m.key, keep_choices), erase(m.value, keep_choices));
                        },
                        [&](const auto&) { return ty; },
                    },
                    ty.node());
}

}  // namespace

Ty erase_named(const Ty& ty) { return erase(ty, false); }

// A list of choices comes back equal to itself here, while erase_named turns it into [<unknown>].
Ty erase_records(const Ty& ty) { return erase(ty, true); }

std::ostream& operator<<(std::ostream& out, const Ty& ty) { return out << ty.render(TypeTable{}); }

}  // namespace zerlinth::types
