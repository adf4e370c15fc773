#include "lsp/navigation.h"

#include "lexer/transform.h"
#include "lsp/analysis.h"
#include "parser/parser.h"
#include "support/overloaded.h"

namespace zerlinth::lsp {
namespace {

using parser::TopLevelDecl;

// LSP symbol kinds used by the outline.
enum SymbolKind : int { Module = 2, Class = 5, Method = 6, Field = 8, Interface = 11, Function = 12, Struct = 23, Event = 24 };

bool contains(const diag::Span& span, std::uint32_t offset) { return span.start <= offset && offset < span.end; }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string args_text(const std::vector<parser::Arg>& args) {
  std::string text;
  for (const parser::Arg& arg : args) {
    if (!text.empty()) text += ", ";
    text += arg.name.name + ": " + type_to_string(arg.ty);
  }
  return text;
}

// " → T" for a view with a return type, else nothing.
std::string returns_text(const std::optional<parser::Type>& returns) {
  return returns ? " \xE2\x86\x92 " + type_to_string(*returns) : std::string();
}

// The name of a declaration that go to definition may jump to: fields, errors, events,
// actions and views (structs and credentials are not targets).
const parser::Ident* definition_candidate(const TopLevelDecl& decl) {
  if (const auto* d = decl.as<parser::FieldDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::ErrorDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::EventDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::ActionDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::ViewDecl>()) return &d->name;
  return nullptr;
}

// A symbol whose ranges are still byte spans, so that a whole outline is converted in one
// pass over the text: a range each, found alone, would scan the text from its start.
struct PendingSymbol {
  protocol::DocumentSymbol symbol;
  diag::Span span;
  diag::Span name_span;
};

PendingSymbol leaf_symbol(const parser::Ident& name, std::string detail, int kind, const diag::Span& span) {
  return PendingSymbol{protocol::DocumentSymbol{name.name, std::move(detail), kind, {}, {}, std::nullopt}, span, name.span};
}

std::optional<PendingSymbol> pending_symbol(const TopLevelDecl& decl) {
  using Result = std::optional<PendingSymbol>;
  return decl.visit(Overloaded{
      [&](const parser::FieldDecl& d) -> Result {
        return leaf_symbol(d.name, type_to_string(d.ty), SymbolKind::Field, d.span);
      },
      [&](const parser::StructDecl& d) -> Result { return leaf_symbol(d.name, "struct", SymbolKind::Struct, d.span); },
      [&](const parser::ErrorDecl& d) -> Result { return leaf_symbol(d.name, "error", SymbolKind::Struct, d.span); },
      [&](const parser::EventDecl& d) -> Result { return leaf_symbol(d.name, "event", SymbolKind::Event, d.span); },
      [&](const parser::ActionDecl& d) -> Result {
        return leaf_symbol(d.name, "action(" + args_text(d.args) + ")", SymbolKind::Method, d.span);
      },
      [&](const parser::ViewDecl& d) -> Result {
        return leaf_symbol(d.name, "view" + returns_text(d.returns), SymbolKind::Function, d.span);
      },
      [](const parser::MetadataDecl&) -> Result { return std::nullopt; },
      [](const parser::CredentialDecl&) -> Result { return std::nullopt; },
      [](const parser::RevealDecl&) -> Result { return std::nullopt; },
      [](const parser::VersionDecl&) -> Result { return std::nullopt; },
      [](const parser::MigrateDecl&) -> Result { return std::nullopt; },
      [](const parser::OnDestroyBlock&) -> Result { return std::nullopt; },
      [](const parser::SelectiveDisclosureDecl&) -> Result { return std::nullopt; },
  });
}

}  // namespace

std::optional<parser::File> parse_source(std::string_view text) {
  auto [tokens, lexical] = lexer::tokenize(text, diag::SourceId{0});
  auto [file, syntax] = parser::parse(std::move(tokens), diag::SourceId{0});
  return std::move(file);
}

std::vector<protocol::DocumentSymbol> collect_symbols(const parser::File& file, std::string_view text) {
  const parser::TopLevel& construct = file.top_level;
  std::vector<PendingSymbol> children;
  for (const TopLevelDecl& decl : construct.decls) {
    if (auto symbol = pending_symbol(decl)) children.push_back(std::move(*symbol));
  }
  int kind = SymbolKind::Class;
  if (construct.kind == parser::ConstructKind::Module) kind = SymbolKind::Module;
  if (construct.kind == parser::ConstructKind::Token || construct.kind == parser::ConstructKind::Nft) {
    kind = SymbolKind::Interface;
  }
  PendingSymbol root = leaf_symbol(construct.name, std::string(parser::to_string(construct.kind)), kind, construct.span);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(2 * children.size() + 2);
  const auto add = [&spans](const PendingSymbol& pending) {
    spans.emplace_back(pending.span.start, pending.span.end);
    spans.emplace_back(pending.name_span.start, pending.name_span.end);
  };
  add(root);
  for (const PendingSymbol& child : children) add(child);
  const std::vector<protocol::Range> ranges = spans_to_ranges(spans, text);
  root.symbol.range = ranges[0];
  root.symbol.selection_range = ranges[1];
  std::vector<protocol::DocumentSymbol> ranged;
  ranged.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i].symbol.range = ranges[2 * i + 2];
    children[i].symbol.selection_range = ranges[2 * i + 3];
    ranged.push_back(std::move(children[i].symbol));
  }
  if (!ranged.empty()) root.symbol.children = std::move(ranged);
  return {std::move(root.symbol)};
}

std::optional<protocol::DocumentSymbol> decl_to_symbol(const TopLevelDecl& decl, std::string_view text) {
  std::optional<PendingSymbol> pending = pending_symbol(decl);
  if (!pending) return std::nullopt;
  pending->symbol.range = span_to_range(pending->span.start, pending->span.end, text);
  pending->symbol.selection_range = span_to_range(pending->name_span.start, pending->name_span.end, text);
  return std::move(pending->symbol);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> find_definition_at(const parser::File& file,
                                                                          std::string_view text,
                                                                          std::uint32_t offset) {
  if (offset >= text.size() || !is_word_byte(text[offset])) return std::nullopt;
  std::size_t start = offset;
  while (start > 0 && is_word_byte(text[start - 1])) --start;
  std::size_t end = offset;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  const std::string_view word = text.substr(start, end - start);
  if (word.front() >= '0' && word.front() <= '9') return std::nullopt;

  const parser::TopLevel& construct = file.top_level;
  if (contains(construct.name.span, offset) || construct.decls.empty()) return std::nullopt;
  for (const TopLevelDecl& decl : construct.decls) {
    const parser::Ident* name = definition_candidate(decl);
    if (name && contains(name->span, offset)) return std::nullopt;
  }
  for (const TopLevelDecl& decl : construct.decls) {
    const parser::Ident* name = definition_candidate(decl);
    if (name && name->name == word) return std::pair{name->span.start, name->span.end};
  }
  return std::nullopt;
}

std::optional<std::string> find_hover_at(const parser::File& file, std::string_view, std::uint32_t offset) {
  const parser::TopLevel& construct = file.top_level;
  if (contains(construct.name.span, offset)) {
    return "**" + std::string(parser::to_string(construct.kind)) + "** `" + construct.name.name + "`";
  }
  for (const TopLevelDecl& decl : construct.decls) {
    if (definition_candidate(decl) && contains(decl.span(), offset)) return hover_for_decl(decl);
  }
  return std::nullopt;
}

std::optional<std::string> hover_for_decl(const TopLevelDecl& decl) {
  using Result = std::optional<std::string>;
  return decl.visit(Overloaded{
      [](const parser::FieldDecl& d) -> Result {
        return "**field** `" + d.name.name + "`: `" + type_to_string(d.ty) + "`";
      },
      [](const parser::ErrorDecl& d) -> Result { return "**error** `" + d.name.name + "`"; },
      [](const parser::EventDecl& d) -> Result { return "**event** `" + d.name.name + "`"; },
      [](const parser::ActionDecl& d) -> Result {
        return "**action** `" + d.name.name + "(" + args_text(d.args) + ")`";
      },
      [](const parser::ViewDecl& d) -> Result { return "**view** `" + d.name.name + returns_text(d.returns) + "`"; },
      [](const parser::MetadataDecl&) -> Result { return std::nullopt; },
      [](const parser::StructDecl&) -> Result { return std::nullopt; },
      [](const parser::CredentialDecl&) -> Result { return std::nullopt; },
      [](const parser::RevealDecl&) -> Result { return std::nullopt; },
      [](const parser::VersionDecl&) -> Result { return std::nullopt; },
      [](const parser::MigrateDecl&) -> Result { return std::nullopt; },
      [](const parser::OnDestroyBlock&) -> Result { return std::nullopt; },
      [](const parser::SelectiveDisclosureDecl&) -> Result { return std::nullopt; },
  });
}

std::string type_to_string(const parser::Type& ty) {
  return std::visit(Overloaded{
                        [](const parser::AmountType&) -> std::string { return "amount"; },
                        [](const parser::TimeType&) -> std::string { return "time"; },
                        [](const parser::DurationType&) -> std::string { return "duration"; },
                        [](const parser::HashType&) -> std::string { return "hash"; },
                        [](const parser::TextType&) -> std::string { return "text"; },
                        [](const parser::AddressType&) -> std::string { return "address"; },
                        [](const parser::PqKeyType&) -> std::string { return "pq_key"; },
                        [](const parser::BytesType&) -> std::string { return "bytes"; },
                        [](const parser::BoolType&) -> std::string { return "bool"; },
                        [](const parser::ChoiceType& t) {
                          std::string values;
                          for (const parser::ChoiceValue& value : t.values) {
                            if (!values.empty()) values += " | ";
                            values += value.value;
                          }
                          return "choice<" + values + ">";
                        },
                        [](const parser::EncryptedType& t) { return "encrypted<" + type_to_string(*t.inner) + ">"; },
                        [](const parser::ListType& t) { return "list<" + type_to_string(*t.element) + ">"; },
                        [](const parser::MapType& t) {
                          return "map<" + type_to_string(*t.key) + ", " + type_to_string(*t.value) + ">";
                        },
                        [](const parser::PriorityQueueType& t) {
                          return "priority_queue<" + type_to_string(*t.key) + ", " + type_to_string(*t.value) + ">";
                        },
                        [](const parser::SharesType& t) {
                          return "shares(" + std::to_string(t.n) + "/" + std::to_string(t.k) + ")";
                        },
                        [](const parser::NamedType& t) { return t.name.name; },
                    },
                    ty.node);
}

}  // namespace zerlinth::lsp
