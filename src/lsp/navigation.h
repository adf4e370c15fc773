#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/protocol.h"
#include "parser/ast.h"

namespace zerlinth::lsp {

// The syntax tree of `text` (source 0), or nothing when it does not parse; every
// diagnostic of the lexer and the parser is dropped.
std::optional<parser::File> parse_source(std::string_view text);

// The outline: one symbol for the construct with its declarations as children.
std::vector<protocol::DocumentSymbol> collect_symbols(const parser::File& file, std::string_view text);

// The outline entry of one declaration; fields, structs, errors, events, actions and views only.
std::optional<protocol::DocumentSymbol> decl_to_symbol(const parser::TopLevelDecl& decl, std::string_view text);

// The byte range of the declaration name that the word at `offset` names, matched by text alone.
std::optional<std::pair<std::uint32_t, std::uint32_t>> find_definition_at(const parser::File& file,
                                                                          std::string_view text,
                                                                          std::uint32_t offset);

// Markdown describing the construct name or the declaration around `offset`.
std::optional<std::string> find_hover_at(const parser::File& file, std::string_view text, std::uint32_t offset);

// The hover text of one field, error, event, action or view.
std::optional<std::string> hover_for_decl(const parser::TopLevelDecl& decl);

// The display text of a type expression: "map<address, encrypted<amount>>".
std::string type_to_string(const parser::Type& ty);

}  // namespace zerlinth::lsp
