#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/protocol.h"
#include "parser/ast.h"
#include "types/checker.h"

namespace zerlinth::lsp {

// The syntax tree of `text` (source 0), or nothing when it does not parse; every
// diagnostic of the lexer and the parser is dropped.
std::optional<parser::File> parse_source(std::string_view text);

// One run of the front end over a document, for definition and hover: the syntax tree, the
// resolver's binding of every name use and the type checker's table. The back end never runs.
struct FrontEnd {
  types::TypedFile typed;

  const parser::File& file() const { return typed.resolved.file; }
  const resolver::BindingTable& bindings() const { return typed.resolved.table; }
  const types::TypeTable& types() const { return typed.types; }
};

// The front end over `text` (source 0): resolved and checked even when the program has
// errors, so long as it parses; nothing when it does not. Every diagnostic is dropped.
std::optional<FrontEnd> analyze_front_end(std::string_view text);

// The outline: one symbol for the construct with its declarations as children.
std::vector<protocol::DocumentSymbol> collect_symbols(const parser::File& file, std::string_view text);

// The outline entry of one declaration; fields, structs, errors, events, actions and views only.
std::optional<protocol::DocumentSymbol> decl_to_symbol(const parser::TopLevelDecl& decl, std::string_view text);

// The byte range of the name that the use at `offset` is bound to: a declaration's name, or a
// parameter's or local's own name. Nothing on a declaring name, a built-in word, a name the
// resolver could not bind, or anything that is no name.
std::optional<std::pair<std::uint32_t, std::uint32_t>> find_definition_at(const FrontEnd& front,
                                                                          std::string_view text,
                                                                          std::uint32_t offset);

// Markdown for `offset`: on a name use, what the name is bound to (the declaration's own
// hover, a parameter or local with its type, a built-in word); on the construct's name and
// everywhere else, the construct or the field, error, event, action or view around it.
std::optional<std::string> find_hover_at(const FrontEnd& front, std::string_view text, std::uint32_t offset);

// The hover text of one field, error, event, action or view.
std::optional<std::string> hover_for_decl(const parser::TopLevelDecl& decl);

// The display text of a type expression: "map<address, encrypted<amount>>".
std::string type_to_string(const parser::Type& ty);

}  // namespace zerlinth::lsp
